# Error factory, file, thread and timer categories, system facts, folders,
# reachability, logging and usage analytics.
target_sources(sx_foundation PRIVATE
    Extension/Application+Idle.cpp
    Extension/Error+Scribbix.cpp
    Extension/FileManager+Additions.cpp
    Extension/Thread+Additions.cpp
    Extension/Timer+Additions.cpp
    SXMatomoController.cpp
    VXLogController/VXLogController.cpp
    VXMatomoController/VXMatomoController.cpp
    VXNetworkReachabilityController/VXNetworkReachabilityController.cpp
    VXPathController/VXPathController.cpp
    VXSupportController/VXSupportController.cpp
    VXSystemInfoController/VXSystemInfoController.cpp)
# The error header speaks of curl codes and socket errors, so users get both.
target_link_libraries(sx_foundation
    PUBLIC sx_platform_gui PkgConfig::CURL Qt6::Network
    PRIVATE Qt6::DBus)

# The short version that the analytics action URLs carry.
set_source_files_properties(SXMatomoController.cpp PROPERTIES
    COMPILE_DEFINITIONS "SX_PROGRAM_VERSION=\"${PROJECT_VERSION}\"")
