# Every outside library the suite builds with, found in one place with one
# version floor each (the versions of Debian 12, which scripts/install-deps
# installs). Targets link the imported targets named here and nothing else.

find_package(Threads REQUIRED)
find_package(Qt6 6.4 REQUIRED COMPONENTS Core Gui Widgets DBus Network Test)
# The cameras the webcam settings offer.
find_package(Qt6 6.4 REQUIRED COMPONENTS Multimedia)
# The cloud board's room page and its script bridge.
find_package(Qt6 6.4 REQUIRED COMPONENTS WebEngineWidgets WebChannel)
find_package(Qt6Keychain 0.13 REQUIRED)
find_package(OpenSSL 3.0 REQUIRED)
find_package(nlohmann_json 3.10 REQUIRED)
find_package(ZLIB 1.2.13 REQUIRED)
# RapidJSON 1.1 is headers only and its package sets just RAPIDJSON_INCLUDE_DIRS.
# Its headers are included as system headers: they warn under -Wpedantic.
find_package(RapidJSON 1.1 REQUIRED)
add_library(sx_rapidjson INTERFACE IMPORTED)
target_include_directories(sx_rapidjson SYSTEM INTERFACE "${RAPIDJSON_INCLUDE_DIRS}")

find_package(PkgConfig REQUIRED)
# FFmpeg 5.1: libavformat 59, libavcodec 59, libswscale 6, libavutil 57.
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET
    libavformat>=59 libavcodec>=59 libswscale>=6 libavutil>=57)
pkg_check_modules(ICU REQUIRED IMPORTED_TARGET icu-uc>=72 icu-i18n>=72)
pkg_check_modules(CURL REQUIRED IMPORTED_TARGET libcurl>=7.88)
pkg_check_modules(LIBUSB REQUIRED IMPORTED_TARGET libusb-1.0>=1.0.26)
pkg_check_modules(LIBEVDEV REQUIRED IMPORTED_TARGET libevdev>=1.13)
pkg_check_modules(PULSE REQUIRED IMPORTED_TARGET libpulse>=16.1)

# giflib ships neither a CMake package nor a pkg-config file.
find_library(GIF_LIBRARY gif REQUIRED)
find_path(GIF_INCLUDE_DIR gif_lib.h REQUIRED)
file(STRINGS "${GIF_INCLUDE_DIR}/gif_lib.h" sx_gif_major REGEX "^#define GIFLIB_MAJOR [0-9]+")
string(REGEX REPLACE ".* ([0-9]+)$" "\\1" sx_gif_major "${sx_gif_major}")
if(sx_gif_major LESS 5)
    message(FATAL_ERROR "giflib 5 or later is needed, found ${sx_gif_major}")
endif()
add_library(sx_gif INTERFACE IMPORTED)
target_include_directories(sx_gif INTERFACE "${GIF_INCLUDE_DIR}")
target_link_libraries(sx_gif INTERFACE "${GIF_LIBRARY}")

if(SX_BUILD_TESTS)
    find_package(GTest 1.12 REQUIRED)
endif()
if(SX_BUILD_BENCH)
    find_package(benchmark 1.7 REQUIRED)
endif()

# X11 for what Qt does not offer: input shapes, selections, the screen's own
# pixels, and synthesized input in tests (XTest).
find_package(X11 REQUIRED)
foreach(lib Xext Xtst X11_xcb)
    if(NOT X11_${lib}_FOUND)
        message(FATAL_ERROR "the X11 library ${lib} is missing (scripts/install-deps installs it)")
    endif()
endforeach()
# Cameras through libavdevice; screen grabs and the window list through xcb
# and its Composite and shared-memory extensions.
pkg_check_modules(AVDEVICE REQUIRED IMPORTED_TARGET libavdevice>=59)
pkg_check_modules(XCB_CAPTURE REQUIRED IMPORTED_TARGET xcb>=1.15 xcb-composite>=1.15
    xcb-shm>=1.15)
