# The hub client and the room's hub wrapper against the local test hub:
# negotiate, handshake, messages, pings, the server's close, reconnecting
# with new ids, giving up, the frames on the wire at every close,
# completions, WebSocket framing, and no token in a log.
sx_test(test_cloudboard_hub
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/HubConnectionTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/HubProtocolTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/SignalRWrapperTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/WebSocketFramesTest.cpp
        ${PROJECT_SOURCE_DIR}/tests/support/AllLogLines.h
        ${PROJECT_SOURCE_DIR}/tests/support/TestHubSocket.cpp
        ${PROJECT_SOURCE_DIR}/tests/support/TestHubSocket.h
        ${PROJECT_SOURCE_DIR}/tests/support/TestSignalRHub.cpp
        ${PROJECT_SOURCE_DIR}/tests/support/TestSignalRHub.h
    LIBS sx_cloudboard
    TIMEOUT 120)
