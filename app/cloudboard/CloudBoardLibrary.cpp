// The cloud-board library gathers its sources from the group files.
