# The toolbar's button tables, the Leafnib and help pages, and the popup
# tool menu.
sx_test(test_shell_tables
    SOURCES
        MainToolbarViewModelTest.cpp
        ToolbarPagesTest.cpp
        MenuWindowControllerTest.cpp
        TablesTestSupport.cpp
    LIBS sx_shell_widgets sx_shell_testing Qt6::Test
    TIMEOUT 120)
