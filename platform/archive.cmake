# Keyed archives: object graphs in binary property lists.
target_sources(sx_platform_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/KeyedArchive.cpp)
