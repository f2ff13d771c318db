include(${CMAKE_CURRENT_LIST_DIR}/unity.cmake)

# Helpers every module's CMakeLists.txt uses, so modules read alike.

set(quenza_warnings -Wall -Wextra -Werror -Wno-missing-field-initializers)
# g++ 12 reports -Wstringop-overflow and -Wrestrict inside libstdc++'s own vector and string
# code once it inlines at -O2 and above: known false positives of that release that no
# change of ours can avoid. Debug builds keep both warnings.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    list(APPEND quenza_warnings $<$<NOT:$<CONFIG:Debug>>:-Wno-stringop-overflow$<SEMICOLON>-Wno-restrict>)
endif()

# Optimised programs keep only the code they can reach, and one copy of identical functions
# (template instances mostly): a smaller binary maps fewer pages at start. Debug builds keep
# everything for the debugger.
add_compile_options($<$<NOT:$<CONFIG:Debug>>:-ffunction-sections> $<$<NOT:$<CONFIG:Debug>>:-fdata-sections>)
add_link_options($<$<NOT:$<CONFIG:Debug>>:LINKER:--gc-sections> $<$<NOT:$<CONFIG:Debug>>:LINKER:-O1>
    $<$<NOT:$<CONFIG:Debug>>:LINKER:--as-needed>)
if(quenza_has_mold OR quenza_has_lld)
    add_link_options($<$<NOT:$<CONFIG:Debug>>:LINKER:--icf=safe>)
endif()

# quenza_module(NAME SOURCES ... LIBS ...): a library (static, or shared with
# QUENZA_SHARED_MODULES); headers are included from the repository root ("core/store/store.h").
function(quenza_module name)
    cmake_parse_arguments(arg "" "" "SOURCES;LIBS" ${ARGN})
    if(arg_SOURCES)
        if(QUENZA_SHARED_MODULES)
            add_library(${name} SHARED ${arg_SOURCES})
            # Every symbol must come from the module itself or from what it links, so a
            # missing dependency fails here and not when a program happens to load the library.
            target_link_options(${name} PRIVATE "LINKER:-z,defs")
        else()
            add_library(${name} STATIC ${arg_SOURCES})
        endif()
        quenza_unity_exclusions(${arg_SOURCES})
        target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR})
        target_compile_options(${name} PRIVATE ${quenza_warnings})
        target_link_libraries(${name} PUBLIC ${arg_LIBS})
    else()
        add_library(${name} INTERFACE)
        target_include_directories(${name} INTERFACE ${CMAKE_SOURCE_DIR})
        target_link_libraries(${name} INTERFACE ${arg_LIBS})
    endif()
endfunction()

# quenza_headers_of(NAME IMPORTED...): compiles NAME against the headers of libraries it opens
# itself when first used (base/lazy_library.h) without linking them, so that no program loads
# them at start.
function(quenza_headers_of name)
    foreach(imported IN LISTS ARGN)
        target_include_directories(${name} SYSTEM PRIVATE
            $<TARGET_PROPERTY:${imported},INTERFACE_INCLUDE_DIRECTORIES>)
        target_compile_options(${name} PRIVATE $<TARGET_PROPERTY:${imported},INTERFACE_COMPILE_OPTIONS>)
    endforeach()
endfunction()

# ctest's time-outs only end a hung test: a test passes on a loaded machine many times slower
# than an idle one, so each leaves room for several times its idle time there. The longest
# GoogleTest program takes two minutes idle; the longest test that drives real windows (a
# script or a smoke program under Xvfb) under a minute.
set(quenza_test_timeout 1800)
set(quenza_window_test_timeout 900)

# quenza_test(NAME SOURCES ... LIBS ...): one GoogleTest program, run by ctest.
function(quenza_test name)
    if(NOT QUENZA_TESTS)
        return()
    endif()
    cmake_parse_arguments(arg "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${arg_SOURCES})
    quenza_unity_exclusions(${arg_SOURCES})
    target_compile_options(${name} PRIVATE ${quenza_warnings})
    target_link_libraries(${name} PRIVATE ${arg_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
    add_test(NAME ${name} COMMAND ${name})
    if(NOT arg_TIMEOUT)
        set(arg_TIMEOUT ${quenza_test_timeout})
    endif()
    set_tests_properties(${name} PROPERTIES TIMEOUT ${arg_TIMEOUT}
        ENVIRONMENT "QUENZA_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endfunction()

# quenza_bench(NAME SOURCES ... LIBS ...): one Google Benchmark program under bench/.
function(quenza_bench name)
    if(NOT QUENZA_BENCH)
        return()
    endif()
    cmake_parse_arguments(arg "" "" "SOURCES;LIBS" ${ARGN})
    add_executable(${name} ${arg_SOURCES})
    quenza_unity_exclusions(${arg_SOURCES})
    target_compile_options(${name} PRIVATE ${quenza_warnings})
    target_link_libraries(${name} PRIVATE ${arg_LIBS} benchmark::benchmark)
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()
