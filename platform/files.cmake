# Private folders used through their descriptors, append-only files, and
# moves and measures of files and folders.
target_sources(sx_platform_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/AppendFile.cpp
    ${CMAKE_CURRENT_LIST_DIR}/FileOperations.cpp
    ${CMAKE_CURRENT_LIST_DIR}/PrivateFolder.cpp)
