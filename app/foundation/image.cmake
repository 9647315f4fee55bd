# Image and control categories.
#
# The image library goes into sx_foundation; the control categories need Qt
# Widgets and live in sx_foundation_widgets, so code without widgets does not
# link them.

find_package(PkgConfig REQUIRED)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavformat libavcodec libswscale libavutil)
find_library(GIF_LIBRARY gif REQUIRED)
find_path(GIF_INCLUDE_DIR gif_lib.h REQUIRED)

target_sources(sx_foundation PRIVATE
    Extension/Image+Exif.cpp
    Extension/Image+ExifBitmap.cpp
    Extension/Image+ExifGif.cpp
    Extension/Image+ExifMovie.cpp
    Extension/Font+Pixel.cpp)
target_include_directories(sx_foundation PRIVATE ${GIF_INCLUDE_DIR})
target_link_libraries(sx_foundation PRIVATE PkgConfig::FFMPEG ${GIF_LIBRARY})

# Bundle images: every file in resources/images/ under ":/images/".
file(GLOB SX_BUNDLE_IMAGES CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/resources/images/*")
if(SX_BUNDLE_IMAGES)
    qt_add_resources(sx_foundation sx_bundle_images
        PREFIX "/images"
        BASE "${PROJECT_SOURCE_DIR}/resources/images"
        FILES ${SX_BUNDLE_IMAGES})
endif()

add_library(sx_foundation_widgets STATIC
    Extension/Button+Extension.cpp
    Extension/PopUpButton+Additions.cpp
    Extension/ProgressIndicator+Additions.cpp
    Extension/TextField+Additions.cpp
    Extension/VerticalTextField.cpp)
target_link_libraries(sx_foundation_widgets PUBLIC sx_foundation Qt6::Widgets)
