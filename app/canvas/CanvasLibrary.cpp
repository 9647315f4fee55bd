// The canvas library gathers its sources from the group files.
