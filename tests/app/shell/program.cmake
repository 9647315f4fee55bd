# The real program under the private X display, driven from its toolbar with
# synthesized input.
sx_x11_test(test_shell_program
    SOURCES ProgramEndToEndTest.cpp TablesTestSupport.cpp
    LIBS sx_shell
    TIMEOUT 180)
add_dependencies(test_shell_program Scribbix)
target_compile_definitions(test_shell_program PRIVATE
    SX_SCRIBBIX_PROGRAM="$<TARGET_FILE:Scribbix>")

# The pen on a whiteboard of the real program: strokes at a hand's pace and
# queued back to back each become a stroke on the screen and in the note the
# board becomes, and a stroke keeps the width it was drawn with.
sx_x11_test(test_shell_board_pen_x11
    SOURCES BoardPenProgramX11Test.cpp TablesTestSupport.cpp
    LIBS sx_shell
    TIMEOUT 240)
add_dependencies(test_shell_board_pen_x11 Scribbix)
target_compile_definitions(test_shell_board_pen_x11 PRIVATE
    SX_SCRIBBIX_PROGRAM="$<TARGET_FILE:Scribbix>")
