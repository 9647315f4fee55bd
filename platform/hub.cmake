# The hub client: the JSON hub protocol and its connection over WebSockets,
# negotiated by HTTP.
sx_library(sx_platform_hub
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/hub/HubConnection.cpp
        ${CMAKE_CURRENT_LIST_DIR}/hub/HubConnection.h
        ${CMAKE_CURRENT_LIST_DIR}/hub/HubProtocol.cpp
        ${CMAKE_CURRENT_LIST_DIR}/hub/HubProtocol.h
    LIBS sx_platform_core Qt6::Network Qt6::WebSockets)
