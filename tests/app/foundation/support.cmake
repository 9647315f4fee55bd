# Error factory, file, thread and timer categories, system facts, folders,
# reachability and logging.
sx_test(test_foundation_support
    SOURCES
        ErrorScribbixTest.cpp
        FileManagerTest.cpp
        LogControllerTest.cpp
        ReachabilityTest.cpp
        SystemFactsTest.cpp
        WaitTimerTest.cpp
    LIBS sx_foundation)

# Usage analytics through a loopback HTTP server.
sx_test(test_foundation_analytics
    SOURCES
        AnalyticsTest.cpp
    LIBS sx_foundation)
