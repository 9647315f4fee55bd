# The record bar, the count-down and the record button offscreen, over a
# program that writes down what it is asked and an engine that records
# nothing.
sx_test(test_capture_recordbar
    SOURCES RecordBarTest.cpp RecordBarTestSupport.h
    LIBS sx_capture sx_shell_testing sx_platform_recording_testing Qt6::Test
    TIMEOUT 120)
# On the test display: the bar over a region clicked with synthesized input,
# and the count-down shown, both read back from the screen.
sx_x11_test(test_capture_recordbar_x11
    SOURCES RecordBarX11Test.cpp RecordBarTestSupport.h
    LIBS sx_capture sx_platform_recording_testing
    TIMEOUT 180)
