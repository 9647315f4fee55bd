# The post-it guide offscreen: pictures, pages of both variants, the check
# box's choice, the ends of the page run, the modal run, and the guide
# opened through the coordinator and the program's window factories.
sx_test(test_notes_guide
    SOURCES
        ${CMAKE_CURRENT_LIST_DIR}/PostItGuideTest.cpp
        ${CMAKE_CURRENT_LIST_DIR}/PostItGuideProgramTest.cpp
    LIBS sx_shell
    TIMEOUT 120)
# The real program on the test display: the guide at the first start,
# clicked through with synthesized input, and not at the next start.
sx_x11_test(test_notes_guide_x11
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/PostItGuideX11Test.cpp
    LIBS sx_shell
    TIMEOUT 180)
add_dependencies(test_notes_guide_x11 Scribbix)
target_compile_definitions(test_notes_guide_x11 PRIVATE
    SX_SCRIBBIX_PROGRAM="$<TARGET_FILE:Scribbix>")
