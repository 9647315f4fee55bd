# The post-it guide: the first-use tutorial window, its pages and pictures.
target_sources(sx_notes PRIVATE
    SXPostItNotesGuideWindowController/SXPad03View.cpp
    SXPostItNotesGuideWindowController/SXPad03View.h
    SXPostItNotesGuideWindowController/SXPostItNotesGuidePictures.cpp
    SXPostItNotesGuideWindowController/SXPostItNotesGuidePictures.h
    SXPostItNotesGuideWindowController/SXPostItNotesGuideWindowController.cpp
    SXPostItNotesGuideWindowController/SXPostItNotesGuideWindowController.h)
