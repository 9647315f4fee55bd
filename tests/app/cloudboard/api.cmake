# The cloud board's server API offscreen, over HTTP to a local server: value
# objects and their JSON, each endpoint's request and checks, status and
# content-type rules, cancelling, address rules and the user's error texts.
sx_test(test_cloudboard_api
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/RestObjectTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/RestClientTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/ErrorTextsTest.cpp
        ${PROJECT_SOURCE_DIR}/tests/support/LocalHttpServer.cpp
    LIBS sx_cloudboard Qt6::Network
    TIMEOUT 180)
# The request controller and its queue: one request at a time, superseding,
# the internet gate, incomplete replies, tokens, the address switch and logs.
sx_test(test_cloudboard_queue
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/RequestQueueTest.cpp
        ${PROJECT_SOURCE_DIR}/tests/support/LocalHttpServer.cpp
    LIBS sx_cloudboard sx_platform_testing Qt6::Network
    TIMEOUT 180)
