# Alerts, centre messages, the busy overlay, the explanation bubble and the
# custom buttons.
sx_test(test_shell_alerts
    SOURCES
        AlertControllerTest.cpp
        CenterMessageTest.cpp
        BusyTest.cpp
        DialogBubbleTest.cpp
        ButtonsTest.cpp
        SettingsProblemAlertsTest.cpp
        ShellScreenshotsTest.cpp
    LIBS sx_shell_widgets sx_shell_testing Qt6::Test)
# Test state images, found beside the program's own under ":/images/".
qt_add_resources(test_shell_alerts sx_test_shell_images
    PREFIX "/images"
    BASE "${CMAKE_CURRENT_SOURCE_DIR}/fixtures/images"
    FILES
        "${CMAKE_CURRENT_SOURCE_DIR}/fixtures/images/TestToolBarButton-Normal.png"
        "${CMAKE_CURRENT_SOURCE_DIR}/fixtures/images/TestToolBarButton-Highlighted.png"
        "${CMAKE_CURRENT_SOURCE_DIR}/fixtures/images/TestToolBarButton-Selected.png"
        "${CMAKE_CURRENT_SOURCE_DIR}/fixtures/images/TestToolBarButton-Alternate.png")
