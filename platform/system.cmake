# What the system says of itself (the network's routes and the kernel),
# and how the process keeps its memory.
target_sources(sx_platform_core PRIVATE
    ${CMAKE_CURRENT_LIST_DIR}/HostSystem.cpp
    ${CMAKE_CURRENT_LIST_DIR}/MemoryReuse.cpp
    ${CMAKE_CURRENT_LIST_DIR}/NetworkState.cpp)
