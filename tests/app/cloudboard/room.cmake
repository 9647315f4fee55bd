# The room window offscreen: page address, navigation rules, connection-id
# reports after every open and reconnect, the page's script messages,
# failures while away, leaving (also when the server refuses) and the notes
# button.
sx_test(test_cloudboard_room
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/RoomFixture.h
        ${CMAKE_CURRENT_LIST_DIR}/RoomWindowTest.cpp
        ${PROJECT_SOURCE_DIR}/tests/support/FakeRoomRequests.h
        ${PROJECT_SOURCE_DIR}/tests/support/LocalHttpServer.cpp
        ${PROJECT_SOURCE_DIR}/tests/support/AllLogLines.h
        ${PROJECT_SOURCE_DIR}/tests/support/TestHubSocket.cpp
        ${PROJECT_SOURCE_DIR}/tests/support/TestHubSocket.h
        ${PROJECT_SOURCE_DIR}/tests/support/TestSignalRHub.cpp
        ${PROJECT_SOURCE_DIR}/tests/support/TestSignalRHub.h
    LIBS sx_cloudboard sx_shell_testing Qt6::Network
    TIMEOUT 180)
set_property(TEST test_cloudboard_room APPEND PROPERTY ENVIRONMENT
    "QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox --disable-gpu" "QTWEBENGINE_DISABLE_SANDBOX=1"
    # The web engine's own code frees some objects through a base of another
    # size; that is its fault, not one ours could cause or hide.
    "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0:new_delete_type_mismatch=0")
# The room window on the test display with a real page: the page's buttons
# clicked through synthesized input, forged messages, other hosts, and a
# picture of the screen.
sx_x11_test(test_cloudboard_room_x11
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/RoomFixture.h
        ${CMAKE_CURRENT_LIST_DIR}/RoomWindowX11Test.cpp
        ${PROJECT_SOURCE_DIR}/tests/support/FakeRoomRequests.h
        ${PROJECT_SOURCE_DIR}/tests/support/AllLogLines.h
        ${PROJECT_SOURCE_DIR}/tests/support/TestHubSocket.cpp
        ${PROJECT_SOURCE_DIR}/tests/support/TestHubSocket.h
        ${PROJECT_SOURCE_DIR}/tests/support/TestSignalRHub.cpp
        ${PROJECT_SOURCE_DIR}/tests/support/TestSignalRHub.h
    LIBS sx_cloudboard sx_shell_testing
    TIMEOUT 300)
set_property(TEST test_cloudboard_room_x11 APPEND PROPERTY ENVIRONMENT
    "QTWEBENGINE_CHROMIUM_FLAGS=--no-sandbox --disable-gpu" "QTWEBENGINE_DISABLE_SANDBOX=1"
    # The web engine's own code frees some objects through a base of another
    # size; that is its fault, not one ours could cause or hide.
    # On the display the GL drivers it loads and unloads leave blocks that no
    # suppression can name; leaks are checked by the offscreen room test.
    "ASAN_OPTIONS=detect_leaks=0:abort_on_error=0:new_delete_type_mismatch=0")
