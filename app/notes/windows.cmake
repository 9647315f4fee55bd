# The note windows, their thumbnail and drag views, and the note service.
target_sources(sx_notes PRIVATE
    SXDragItemService/SXCoverImageWindowController.cpp
    SXDragItemService/SXCoverImageWindowController.h
    SXDragItemService/SXDragItemService.cpp
    SXDragItemService/SXDragItemService.h
    SXDragItemWindowController/MovieCover.cpp
    SXDragItemWindowController/MovieCover.h
    SXDragItemWindowController/SXDragItemWindowController.cpp
    SXDragItemWindowController/SXDragItemWindowController.h
    SXDragItemWindowController/SXDragItemWindowControllerDelegate.h
    VXDragAndDrop/SXDraggingImageView.cpp
    VXDragAndDrop/SXDraggingImageView.h
    VXDragAndDrop/VXDraggingImageView.cpp
    VXDragAndDrop/VXDraggingImageView.h
    VXDragAndDrop/VXDraggingItemModel.cpp
    VXDragAndDrop/VXDraggingItemModel.h
    VXDragAndDrop/VXDroppingView.cpp
    VXDragAndDrop/VXDroppingView.h)
