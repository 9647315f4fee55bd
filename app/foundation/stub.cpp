// The foundation library gathers its sources from the group files.
