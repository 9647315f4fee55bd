# The real program under the private X display, driven from its toolbar with
# synthesized input.
sx_x11_test(test_shell_program
    SOURCES ProgramEndToEndTest.cpp
    LIBS sx_program_testing
    TIMEOUT 180)

# Board notes of the real program: a whiteboard of three pages minimised and
# taken back whole, and the screen-annotation board's note picture.
sx_x11_test(test_shell_board_note_program
    SOURCES BoardNoteProgramTest.cpp
    LIBS sx_program_testing PkgConfig::XCB_CAPTURE
    TIMEOUT 180)

# Boards of the real program on the test display: Escape with a pop-up open,
# the page list of a board of several pages, and a reopened note's objects
# kept to their own board.
sx_x11_test(test_shell_board_roads_x11
    SOURCES BoardRoadsX11Test.cpp
    LIBS sx_program_testing
    TIMEOUT 300)

# The pen on a whiteboard of the real program: strokes at a hand's pace and
# queued back to back each become a stroke on the screen and in the note the
# board becomes, and a stroke keeps the width it was drawn with.
sx_x11_test(test_shell_board_pen_x11
    SOURCES BoardPenProgramX11Test.cpp
    LIBS sx_program_testing
    TIMEOUT 240)

# A lesson through the real program: a board of three pages with strokes, a
# line, a text and undo, the page list, Escape on menus, minimised into a
# note, taken back, written on, and Exit and a restart, checked on the screen
# and in the stored note at every step.
sx_x11_test(test_shell_lesson
    SOURCES LessonProgramTest.cpp
    LIBS sx_program_testing
    TIMEOUT 240)

# Questions of the real program that its end leaves unanswered (a
# termination signal, Exit on the toolbar): a note's delete question keeps the
# note, a link's question to join a room joins nothing.
sx_x11_test(test_shell_unanswered_questions
    SOURCES UnansweredQuestionProgramTest.cpp ${PROJECT_SOURCE_DIR}/tests/support/LocalHttpServer.cpp
    LIBS sx_program_testing Qt6::Network
    TIMEOUT 300)

# A second start of the real program while it runs, with a scribbix link:
# handed over to the running program, also beside a process that crowds or
# floods its port, or refused with a message; never a second program.
sx_x11_test(test_shell_second_start
    SOURCES SecondStartProgramTest.cpp
    LIBS sx_program_testing
    TIMEOUT 240)

# Screen recordings through the real program, with a private sound server:
# the video note shows its recording's picture, new and after a restart, and
# the sound of a recording with a pause keeps in step with its picture; with
# no sound server, "No sound" records a picture without asking for a
# microphone, a microphone is refused in an alert, and the log says each
# thing once.
sx_x11_test(test_shell_recording_program
    SOURCES RecordingProgramX11Test.cpp
        ${PROJECT_SOURCE_DIR}/tests/platform/recording/FlashToneStimulus.cpp
        ${PROJECT_SOURCE_DIR}/tests/platform/recording/MovieOnsets.cpp
        ${PROJECT_SOURCE_DIR}/tests/platform/recording/MovieProbe.cpp
    LIBS sx_program_testing PkgConfig::XCB_CAPTURE PkgConfig::SX_RECORDING_AV
        PkgConfig::SX_PULSE_SIMPLE
    TIMEOUT 300)

# The cloud board's failures through the real program: a server that never
# answers is awaited on the screen and Cancel stops it; a refusing server, an
# unknown host and an untrusted certificate each get their own sentence.
sx_x11_test(test_shell_cloudboard_failures
    SOURCES CloudBoardFailuresProgramTest.cpp ${PROJECT_SOURCE_DIR}/tests/support/LocalHttpServer.cpp
    LIBS sx_program_testing Qt6::Network
    TIMEOUT 300)

# The real program on a desktop without a movie player or a browser: a video
# note's play button and the guide's last button each say so in an alert.
sx_x11_test(test_shell_missing_programs
    SOURCES MissingProgramsProgramTest.cpp
    LIBS sx_program_testing PkgConfig::SX_RECORDING_AV
    TIMEOUT 180)
