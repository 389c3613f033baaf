# SPDX-License-Identifier: GPL-3.0-or-later
# Compile settings shared by every target of the project.
add_library(wharvel_common INTERFACE)
target_compile_features(wharvel_common INTERFACE cxx_std_20)
target_compile_options(wharvel_common INTERFACE -Wall -Wextra -Wpedantic)
if(WHARVEL_WERROR)
    target_compile_options(wharvel_common INTERFACE -Werror)
    # At -O3 GCC 12 warns inside its own std::string operator+ ("u" + std::to_string(n)): a
    # false -Wrestrict (GCC bug 105651). The warning is still shown; it no longer stops a
    # release build.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
        target_compile_options(wharvel_common INTERFACE $<$<CONFIG:Release>:-Wno-error=restrict>)
    endif()
endif()
target_compile_definitions(wharvel_common INTERFACE
    QT_NO_CAST_FROM_ASCII
    QT_NO_CONTEXTLESS_CONNECT
    QT_NO_KEYWORDS
    WHARVEL_VERSION="${PROJECT_VERSION}")

if(WHARVEL_SANITIZE STREQUAL "address")
    set(_wharvel_san -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
elseif(WHARVEL_SANITIZE STREQUAL "thread")
    set(_wharvel_san -fsanitize=thread -fno-omit-frame-pointer)
elseif(NOT WHARVEL_SANITIZE STREQUAL "")
    message(FATAL_ERROR "WHARVEL_SANITIZE must be '', 'address' or 'thread'")
endif()
if(_wharvel_san)
    target_compile_options(wharvel_common INTERFACE ${_wharvel_san})
    target_link_options(wharvel_common INTERFACE ${_wharvel_san})
endif()

# Adds a GoogleTest executable and registers its tests with CTest.
#   wharvel_add_test(NAME name SOURCES ... [MAIN plain|qt|gui|app] [LIBS ...] [LABELS ...] [TIMEOUT s]
#                    [RESOURCE_LOCK name])
# MAIN picks the test main(): plain GoogleTest (default), a QCoreApplication, a QApplication
# on the offscreen platform, or that with the application's English texts installed.
# RESOURCE_LOCK keeps the executable's tests from running at the same time as any other test
# holding the same lock (each test is a process of its own under CTest).
function(wharvel_add_test)
    cmake_parse_arguments(T "" "NAME;TIMEOUT;MAIN;RESOURCE_LOCK" "SOURCES;LIBS;LABELS" ${ARGN})
    if(NOT T_MAIN)
        set(T_MAIN plain)
    endif()
    if(NOT T_TIMEOUT)
        set(T_TIMEOUT 120)
    endif()
    add_executable(${T_NAME} ${T_SOURCES})
    target_link_libraries(${T_NAME} PRIVATE wharvel_common wharvel_test_support
        wharvel_test_main_${T_MAIN} ${T_LIBS})
    set(_props TIMEOUT ${T_TIMEOUT} ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
    if(T_RESOURCE_LOCK)
        list(APPEND _props RESOURCE_LOCK ${T_RESOURCE_LOCK})
    endif()
    if(T_MAIN STREQUAL "plain")
        set_target_properties(${T_NAME} PROPERTIES AUTOMOC OFF)
    endif()
    gtest_discover_tests(${T_NAME}
        DISCOVERY_MODE PRE_TEST
        DISCOVERY_TIMEOUT 30
        PROPERTIES ${_props})
    # The labels are set by a script of their own that CTest reads after the discovered tests:
    # PROPERTIES passes through several list expansions on its way to set_tests_properties(),
    # which split a list of labels into separate arguments and keep only the first.
    if(T_LABELS)
        set(_labels_script ${CMAKE_CURRENT_BINARY_DIR}/${T_NAME}_labels.cmake)
        file(WRITE ${_labels_script}
            "if(DEFINED ${T_NAME}_TESTS)\n"
            "    set_tests_properties(\${${T_NAME}_TESTS} PROPERTIES LABELS \"${T_LABELS}\")\n"
            "endif()\n")
        set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_labels_script})
    endif()
endfunction()
