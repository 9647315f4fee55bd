# The toolbar's content: layout per type, button states, hover menus and the
# routing of every press.
sx_test(test_shell_toolbarview
    SOURCES
        MainToolbarViewControllerTest.cpp
        TablesTestSupport.cpp
    LIBS sx_shell sx_shell_testing Qt6::Test
    TIMEOUT 120)
