# The updater against a feed served on the loopback interface, with a key
# pair made for the run.
sx_test(test_platform_updater
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/updater/LoopbackHttpServer.cpp
        ${CMAKE_CURRENT_LIST_DIR}/updater/UpdateFeedTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/updater/VXUpdateProcTest.cpp
    LIBS sx_platform_updater Qt6::Network OpenSSL::Crypto
    TIMEOUT 120)
