// The notes library gathers its sources from the group files.
