# The room window: the room page, its script bridge, the bar and the view
# model that keeps the hub and reports its connection ids.
target_sources(sx_cloudboard PRIVATE
    SXCloudBoardWorkingWindowController/RoomWebPage.cpp
    SXCloudBoardWorkingWindowController/RoomWebPage.h
    SXCloudBoardWorkingWindowController/SXCloudBoardRoomRequests.h
    SXCloudBoardWorkingWindowController/SXCloudBoardWorkingWindowController.cpp
    SXCloudBoardWorkingWindowController/SXCloudBoardWorkingWindowController.h
    SXCloudBoardWorkingWindowController/SXCloudBoardWorkingWindowShell.h
    SXCloudBoardWorkingWindowController/SXCloudBoardWorkingWindowViewModel.cpp
    SXCloudBoardWorkingWindowController/SXCloudBoardWorkingWindowViewModel.h
    SXCloudBoardWorkingWindowController/SXRestRoomRequests.cpp
    SXCloudBoardWorkingWindowController/SXRestRoomRequests.h)
target_link_libraries(sx_cloudboard PUBLIC Qt6::WebEngineWidgets Qt6::WebChannel)
