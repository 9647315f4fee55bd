# The capture view over the platform's camera, the permission checks, and
# pictures of the screen.
target_sources(sx_capture PRIVATE
    VXCameraView/VXCameraView.cpp
    VXCameraView/VXCameraView.h
    VXCameraView/ScreenSnapshot.cpp
    VXCameraView/ScreenSnapshot.h)
