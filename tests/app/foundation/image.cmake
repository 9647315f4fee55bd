# Image and control categories.
sx_test(test_foundation_image
    SOURCES
        ImageExifTest.cpp
        ImageBitmapTest.cpp
        ImageEncodingTest.cpp
        MovieThumbnailTest.cpp
    LIBS sx_foundation)
# Bundle-image fixtures, found under the same ":/images/" root as the
# program's own images.
qt_add_resources(test_foundation_image sx_test_bundle_images
    PREFIX "/images"
    BASE "${PROJECT_SOURCE_DIR}/tests/fixtures/images"
    FILES
        "${PROJECT_SOURCE_DIR}/tests/fixtures/images/TestCapImage.png"
        "${PROJECT_SOURCE_DIR}/tests/fixtures/images/TestCapImage.plist"
        "${PROJECT_SOURCE_DIR}/tests/fixtures/images/TestPartialInsets.plist"
        "${PROJECT_SOURCE_DIR}/tests/fixtures/images/TestBinaryInsets.plist")

sx_test(test_foundation_controls
    SOURCES ControlsTest.cpp
    LIBS sx_foundation_widgets)
