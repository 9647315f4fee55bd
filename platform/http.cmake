# HTTP: blocking exchanges through libcurl for worker threads, https only
# (http to loopback for local servers), with the address rules logs need.
sx_library(sx_platform_http
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/http/HttpTransport.cpp
    LIBS sx_platform_core Qt6::Network)
target_link_libraries(sx_platform_http PRIVATE PkgConfig::CURL)
