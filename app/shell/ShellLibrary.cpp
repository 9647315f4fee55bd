// The shell library gathers its sources from the group files.
