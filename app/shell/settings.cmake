# The Settings window: its view model holds every rule, the controller shows
# it (program library).
target_sources(sx_shell PRIVATE
    SettingsWindowController/SettingsWindowController.cpp
    SettingsWindowController/SettingsWindowViewModel.cpp
    SettingsWindowController/TripleClickGesture.cpp)

# The version text's build number: the commits counted when the build is
# configured, or 0 out of a checkout.
execute_process(COMMAND git rev-list --count HEAD
    WORKING_DIRECTORY ${PROJECT_SOURCE_DIR}
    OUTPUT_VARIABLE SX_BUILD_NUMBER OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE sx_build_number_result ERROR_QUIET)
if(NOT sx_build_number_result EQUAL 0 OR SX_BUILD_NUMBER STREQUAL "")
    set(SX_BUILD_NUMBER 0)
endif()
set_source_files_properties(SettingsWindowController/SettingsWindowController.cpp PROPERTIES
    COMPILE_DEFINITIONS
        "SX_PROGRAM_VERSION=\"${PROJECT_VERSION}\";SX_BUILD_NUMBER=\"${SX_BUILD_NUMBER}\"")
