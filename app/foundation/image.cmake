# Image and control categories.
#
# The image library goes into sx_foundation; the control categories need Qt
# Widgets and live in sx_foundation_widgets, so code without widgets does not
# link them.

target_sources(sx_foundation PRIVATE
    Extension/Image+Exif.cpp
    Extension/Image+ExifBitmap.cpp
    Extension/Image+ExifGif.cpp
    Extension/Image+ExifMovie.cpp
    Extension/Font+Pixel.cpp)
target_link_libraries(sx_foundation PRIVATE PkgConfig::FFMPEG sx_gif)

# Bundle images: every file in resources/images/ under ":/images/".
file(GLOB SX_BUNDLE_IMAGES CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/resources/images/*")
if(SX_BUNDLE_IMAGES)
    qt_add_resources(sx_foundation sx_bundle_images
        PREFIX "/images"
        BASE "${PROJECT_SOURCE_DIR}/resources/images"
        FILES ${SX_BUNDLE_IMAGES})
endif()

sx_library(sx_foundation_widgets
    SOURCES
        Extension/Button+Extension.cpp
        Extension/PopUpButton+Additions.cpp
        Extension/ProgressIndicator+Additions.cpp
        Extension/TextField+Additions.cpp
        Extension/VerticalTextField.cpp
    LIBS sx_foundation Qt6::Widgets)
