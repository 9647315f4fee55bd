# Helpers that keep each target's declaration to one call.

# The sanitized test build makes its libraries shared: each of its test
# programs then holds only its own code instead of a copy of every library
# it uses, some 250 MB a program. Other builds link them in statically.
if(SX_SANITIZE)
    set(SX_LIBRARY_KIND SHARED)
else()
    set(SX_LIBRARY_KIND STATIC)
endif()

# sx_library(<name> SOURCES ... LIBS ...)
function(sx_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
    add_library(${name} ${SX_LIBRARY_KIND} ${ARG_SOURCES})
    # Sources include each other by their path from the top of the tree.
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_LIBS})
endfunction()

# sx_test(<name> SOURCES ... LIBS ... [DISPLAY] [KEYRING] [TIMEOUT <seconds>])
#   DISPLAY  the test needs the private X server that scripts/test starts;
#            tests sharing it hold a resource lock
#   KEYRING  the test needs the session bus with an unlocked keyring
#   TIMEOUT  seconds before ctest stops the test (300): every test has one,
#            so that a hang fails CI with the test's name
# Without DISPLAY, widgets render offscreen.
function(sx_test name)
    cmake_parse_arguments(ARG "DISPLAY;KEYRING" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE ${ARG_LIBS} sx_testmain GTest::gtest GTest::gmock)
    add_test(NAME ${name} COMMAND ${name})
    set(env "ASAN_OPTIONS=detect_leaks=1:abort_on_error=0"
            "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
            "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp")
    set(labels)
    if(ARG_DISPLAY)
        set_tests_properties(${name} PROPERTIES RESOURCE_LOCK xdisplay)
        list(APPEND labels display)
    else()
        list(APPEND env "QT_QPA_PLATFORM=offscreen")
    endif()
    if(ARG_KEYRING)
        list(APPEND labels keyring)
    endif()
    if(labels)
        set_tests_properties(${name} PROPERTIES LABELS "${labels}")
    endif()
    if(NOT ARG_TIMEOUT)
        set(ARG_TIMEOUT 300)
    endif()
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" TIMEOUT ${ARG_TIMEOUT})
endfunction()
