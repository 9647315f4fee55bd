// The capture library gathers its sources from the group files.
