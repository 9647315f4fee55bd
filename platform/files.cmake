# Private folders used through their descriptors, append-only files, moves
# and measures of files and folders, and the lock a running program holds.
target_sources(sx_platform_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/AppendFile.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FileOperations.cpp
    ${CMAKE_CURRENT_LIST_DIR}/InstanceLock.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PrivateFolder.cpp)
