# The note wizard: the page that chooses how a note is written and the page
# of a video note's recording options, with their shared look.
target_sources(sx_notes PRIVATE
    SXImageInkVideoWizard/SXImageInkVideoSelectWindowController.cpp
    SXImageInkVideoWizard/SXImageInkVideoSelectWindowController.h
    SXImageInkVideoWizard/SXImageInkVideoSettingsWindowController.cpp
    SXImageInkVideoWizard/SXImageInkVideoSettingsWindowController.h
    SXImageInkVideoWizard/SXImageInkVideoWizardStyle.cpp
    SXImageInkVideoWizard/SXImageInkVideoWizardStyle.h)
