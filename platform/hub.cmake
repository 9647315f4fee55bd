# The hub client: the JSON hub protocol and its connection over our own
# WebSocket client, negotiated by HTTP.
sx_library(sx_platform_hub
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/hub/HubConnection.cpp
        ${CMAKE_CURRENT_LIST_DIR}/hub/HubConnection.h
        ${CMAKE_CURRENT_LIST_DIR}/hub/HubProtocol.cpp
        ${CMAKE_CURRENT_LIST_DIR}/hub/HubProtocol.h
        ${CMAKE_CURRENT_LIST_DIR}/hub/WebSocketClient.cpp
        ${CMAKE_CURRENT_LIST_DIR}/hub/WebSocketClient.h
        ${CMAKE_CURRENT_LIST_DIR}/hub/WebSocketFrames.cpp
        ${CMAKE_CURRENT_LIST_DIR}/hub/WebSocketFrames.h
    LIBS sx_platform_core Qt6::Network)
