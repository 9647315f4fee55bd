# The updater: the release feed over HTTPS, downloads verified against the
# release key, the update window and the hand-off to the system's installer.
#
# Build settings: the feed's address (https only) and the release public key
# (Ed25519, 64 hexadecimal digits). Releases set the key they sign with.
set(SX_UPDATE_FEED_URL "https://updates.scribbix.net/linux/feed.json"
    CACHE STRING "The updater's release feed (https)")
set(SX_UPDATE_PUBLIC_KEY "d766471171209ed7bca3eaeec4f448b063d0d9e9bb7ddd8def29ae8d1bf1f38e"
    CACHE STRING "The release key that update packages must verify against (Ed25519, hex)")
if(NOT SX_UPDATE_FEED_URL MATCHES "^https://[^/?#@ ]+")
    message(FATAL_ERROR "SX_UPDATE_FEED_URL must be an https address, not '${SX_UPDATE_FEED_URL}'")
endif()
if(NOT SX_UPDATE_PUBLIC_KEY MATCHES "^[0-9a-fA-F]+$")
    message(FATAL_ERROR "SX_UPDATE_PUBLIC_KEY must be 64 hexadecimal digits")
endif()
string(LENGTH "${SX_UPDATE_PUBLIC_KEY}" sx_update_key_length)
if(NOT sx_update_key_length EQUAL 64)
    message(FATAL_ERROR "SX_UPDATE_PUBLIC_KEY must be 64 hexadecimal digits")
endif()

sx_library(sx_platform_updater
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/updater/UpdateFeed.cpp
        ${CMAKE_CURRENT_LIST_DIR}/updater/UpdateHttp.cpp
        ${CMAKE_CURRENT_LIST_DIR}/updater/UpdateSignature.cpp
        ${CMAKE_CURRENT_LIST_DIR}/updater/UpdateWindow.cpp
        ${CMAKE_CURRENT_LIST_DIR}/updater/UpdaterConfiguration.cpp
        ${CMAKE_CURRENT_LIST_DIR}/updater/VXUpdateProc.cpp
    LIBS sx_platform_core Qt6::Widgets)
target_link_libraries(sx_platform_updater PRIVATE
    PkgConfig::CURL OpenSSL::Crypto nlohmann_json::nlohmann_json)
set_source_files_properties(${CMAKE_CURRENT_LIST_DIR}/updater/UpdaterConfiguration.cpp
    PROPERTIES COMPILE_DEFINITIONS
    "SX_UPDATE_FEED_URL=\"${SX_UPDATE_FEED_URL}\";SX_UPDATE_PUBLIC_KEY=\"${SX_UPDATE_PUBLIC_KEY}\"")
