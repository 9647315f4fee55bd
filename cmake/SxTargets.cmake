# Helpers that keep each target's declaration to one call.

# sx_library(<name> SOURCES ... LIBS ...)
function(sx_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    # Sources include each other by their path from the top of the tree.
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()

# sx_test(<name> SOURCES ... LIBS ... [DISPLAY] [KEYRING] [LABELS ...])
#   DISPLAY  the test needs the private X server that scripts/test starts;
#            tests sharing it hold a resource lock
#   KEYRING  the test needs the session bus with an unlocked keyring
# Without DISPLAY, widgets render offscreen.
function(sx_test name)
    cmake_parse_arguments(ARG "DISPLAY;KEYRING" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} sx_testmain GTest::gtest GTest::gmock)
    add_test(NAME ${name} COMMAND ${name})
    set(env "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0"
            "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
            "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp")
    if(ARG_DISPLAY)
        set_tests_properties(${name} PROPERTIES RESOURCE_LOCK xdisplay LABELS display)
    else()
        list(APPEND env "QT_QPA_PLATFORM=offscreen")
    endif()
    if(ARG_KEYRING)
        set_tests_properties(${name} PROPERTIES LABELS keyring)
    endif()
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT ${ARG_TIMEOUT})
endfunction()
