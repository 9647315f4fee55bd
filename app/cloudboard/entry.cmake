# The room entry flow: the service that guards the door, the requests it
# sends, the start window with the owner chain, the owner's start window,
# the enter-existing window, the password prompt, the invitation window and
# the notice before it.
target_sources(sx_cloudboard PRIVATE
    SXCloudBoardService/CloudBoardRequests.cpp
    SXCloudBoardService/CloudBoardRequests.h
    SXCloudBoardService/CloudBoardWaiting.cpp
    SXCloudBoardService/CloudBoardWaiting.h
    SXCloudBoardService/RestCloudBoardRequests.cpp
    SXCloudBoardService/RestCloudBoardRequests.h
    SXCloudBoardService/SXCloudBoardService.cpp
    SXCloudBoardService/SXCloudBoardService.h
    SXCloudBoardService/SXCloudBoardShellDelegate.h
    SXCloudBoardEntryWindowController/CloudBoardWindow.cpp
    SXCloudBoardEntryWindowController/CloudBoardWindow.h
    SXCloudBoardEntryWindowController/SXCloudBoardEntryWindowController.cpp
    SXCloudBoardEntryWindowController/SXCloudBoardEntryWindowController.h
    SXCloudBoardEntryWindowController/SXCloudBoardEntryWindowViewModel.cpp
    SXCloudBoardEntryWindowController/SXCloudBoardEntryWindowViewModel.h
    SXCloudBoardEnterWindowController/SXCloudBoardEnterWindowController.cpp
    SXCloudBoardEnterWindowController/SXCloudBoardEnterWindowController.h
    SXCloudBoardEnterWindowController/SXCloudBoardEnterWindowViewModel.cpp
    SXCloudBoardEnterWindowController/SXCloudBoardEnterWindowViewModel.h
    SXEnterExistedCloudBoardWindowController/SXEnterExistedCloudBoardWindowController.cpp
    SXEnterExistedCloudBoardWindowController/SXEnterExistedCloudBoardWindowController.h
    SXEnterExistedCloudBoardWindowController/SXEnterExistedCloudBoardWindowViewModel.cpp
    SXEnterExistedCloudBoardWindowController/SXEnterExistedCloudBoardWindowViewModel.h
    SXCloudBoardPasswordWindowController/SXCloudBoardPasswordWindowController.cpp
    SXCloudBoardPasswordWindowController/SXCloudBoardPasswordWindowController.h
    SXCloudBoardInvitedWindowController/SXCloudBoardInvitedWindowController.cpp
    SXCloudBoardInvitedWindowController/SXCloudBoardInvitedWindowController.h
    SXCloudBoardInvitedWindowController/SXCloudBoardInvitedWindowViewModel.cpp
    SXCloudBoardInvitedWindowController/SXCloudBoardInvitedWindowViewModel.h
    SXCloudBoardAccountWindowController/SXCloudBoardAccountWindowController.cpp
    SXCloudBoardDialogWindowController/SXCloudBoardDialogWindowController.cpp
    SXCloudBoardDialogWindowController/SXCloudBoardDialogWindowController.h)
