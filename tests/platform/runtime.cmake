sx_test(test_platform_runtime
    SOURCES
        ClockTest.cpp
        MainLoopTest.cpp
        NotificationCenterTest.cpp
        SerialQueueTest.cpp
        SystemPathsTest.cpp
        UnixSignalsTest.cpp
    LIBS sx_platform_core)

sx_test(test_platform_screens
    SOURCES
        ScreensTest.cpp
    LIBS sx_platform_gui)

sx_test(test_platform_png
    SOURCES
        PngWriterTest.cpp
    LIBS sx_platform_gui ZLIB::ZLIB)
