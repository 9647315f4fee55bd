// The tablet service library gathers its sources from the group files.
