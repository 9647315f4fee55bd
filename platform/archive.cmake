# Keyed archives: object graphs in binary property lists, and the memory
# their decoders share.
target_sources(sx_platform_core PRIVATE ${CMAKE_CURRENT_LIST_DIR}/KeyedArchive.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MemoryBudget.cpp)
