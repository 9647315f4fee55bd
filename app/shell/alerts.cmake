# Alerts, centre messages, the busy overlay, the explanation bubble and the
# custom buttons, in the shell's widget library. Their images
# (resources/images/) are compiled in by the foundation under ":/images/",
# where imageWithName finds them.
target_sources(sx_shell_widgets PRIVATE
    AlertController/AlertController.cpp
    AlertController/AlertPresenter.cpp
    AlertController/SettingsProblemAlerts.cpp
    SXAlertMsgWindowController/SXAlertMsgWindowController.cpp
    WindowController+Additions.cpp
    BusyWindowController/BusyView.cpp
    BusyWindowController/BusyWindowController.cpp
    BusyWindowController/View+Busy.cpp
    SXDialogBubbleWindowController/SXDialogBubbleView.cpp
    SXDialogBubbleWindowController/SXDialogBubbleWindowController.cpp
    Buttons/ButtonImage.cpp
    Buttons/SXBadgeButton.cpp
    Buttons/SXButton1.cpp
    Buttons/SXToolBarButton.cpp
    Buttons/SwitchButton.cpp
    Buttons/SXTrackingAreaButton.cpp)
