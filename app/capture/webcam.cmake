# The base of the windows showing a live camera, and the webcam window.
target_sources(sx_capture PRIVATE
    BaseCameraWindowController/BaseCameraWindowController.cpp
    BaseCameraWindowController/BaseCameraWindowController.h
    SXCameraWindowController/SXCameraWindowController.cpp
    SXCameraWindowController/SXCameraWindowController.h)
