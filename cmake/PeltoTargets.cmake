# Shared compile settings and small helpers so every folder declares its target the same way.

set(PELTO_WARNINGS -Wall -Wextra -Wpedantic -Wshadow -Wnon-virtual-dtor -Wold-style-cast
    -Wcast-align -Woverloaded-virtual -Wformat=2)

option(PELTO_WERROR "Treat warnings as errors (the CI builds do)" OFF)
set(PELTO_SANITIZE "" CACHE STRING "Sanitizers to build with: '', 'address,undefined' or 'thread'")

# Rebuilds and the several build folders of the test command share one compiler cache; lld links the
# large test programs in a fraction of ld's time.
find_program(PELTO_CCACHE ccache)
if(PELTO_CCACHE AND NOT CMAKE_CXX_COMPILER_LAUNCHER)
    set(CMAKE_C_COMPILER_LAUNCHER ${PELTO_CCACHE})
    set(CMAKE_CXX_COMPILER_LAUNCHER ${PELTO_CCACHE})
endif()
if(NOT WIN32)
    include(CheckLinkerFlag)
    check_linker_flag(CXX -fuse-ld=lld PELTO_HAS_LLD)
    if(PELTO_HAS_LLD)
        add_link_options(-fuse-ld=lld)
    endif()
endif()

add_library(pelto_options INTERFACE)
target_compile_features(pelto_options INTERFACE cxx_std_20)
target_compile_options(pelto_options INTERFACE ${PELTO_WARNINGS} $<$<BOOL:${PELTO_WERROR}>:-Werror>)
target_include_directories(pelto_options INTERFACE ${PROJECT_SOURCE_DIR})
if(PELTO_SANITIZE)
    target_compile_options(pelto_options INTERFACE -fsanitize=${PELTO_SANITIZE} -fno-omit-frame-pointer
        -fno-sanitize-recover=all)
    target_link_options(pelto_options INTERFACE -fsanitize=${PELTO_SANITIZE})
endif()

# pelto_library(name SOURCES ... DEPS ...): a static library of one folder.
function(pelto_library name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_library(${name} STATIC ${ARG_SOURCES})
    target_link_libraries(${name} PUBLIC pelto_options ${ARG_DEPS})
endfunction()

# pelto_test(name SOURCES ... DEPS ... [LABELS label]): a GoogleTest executable registered with CTest.
function(pelto_test name)
    cmake_parse_arguments(ARG "" "LABELS" "SOURCES;DEPS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE pelto_options ${ARG_DEPS} GTest::gtest GTest::gmock GTest::gtest_main)
    # One label at most: the discovery script passes properties on as separate words.
    gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES LABELS "${ARG_LABELS}")
    if(ARG_LABELS STREQUAL "threads")
        add_dependencies(pelto_threaded_tests ${name})
    endif()
endfunction()

# pelto_benchmark(name SOURCES ... DEPS ...): a Google Benchmark executable (not run by CTest).
function(pelto_benchmark name)
    cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
    add_executable(${name} ${ARG_SOURCES})
    target_link_libraries(${name} PRIVATE pelto_options ${ARG_DEPS} benchmark::benchmark benchmark::benchmark_main)
endfunction()
