# Shared build settings: dependencies, the runnable tree and the test helpers.

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()

add_compile_options(-Wall -Wextra -Wno-unused-parameter)
if(VISTREL_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
if(VISTREL_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()
if(VISTREL_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "VISTREL_FUZZ needs clang: configure with CC=clang CXX=clang++")
  endif()
  # Every library gets the fuzzer's coverage counters; only the fuzz targets link libFuzzer itself.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

set(CMAKE_AUTOMOC ON)
set(CMAKE_AUTORCC ON)
set(CMAKE_AUTOUIC ON)
find_package(Qt6 REQUIRED COMPONENTS Core Gui Widgets Network Sql Multimedia Test Concurrent)
find_package(Threads REQUIRED)
find_package(PkgConfig REQUIRED)
pkg_check_modules(FFMPEG REQUIRED IMPORTED_TARGET libavcodec libavutil libswscale libavformat)
find_package(GTest REQUIRED)
find_package(benchmark QUIET)

# TinyXML 2.6 (Debian's libtinyxml-dev; built with TIXML_USE_STL).
find_path(TINYXML_INCLUDE_DIR tinyxml.h REQUIRED)
find_library(TINYXML_LIBRARY tinyxml REQUIRED)
add_library(tinyxml::tinyxml UNKNOWN IMPORTED)
set_target_properties(tinyxml::tinyxml PROPERTIES
  IMPORTED_LOCATION ${TINYXML_LIBRARY}
  INTERFACE_INCLUDE_DIRECTORIES ${TINYXML_INCLUDE_DIR}
  INTERFACE_COMPILE_DEFINITIONS TIXML_USE_STL)

# The runnable tree, laid out as the program expects it:
#   run/bin          the program folder (Vistrel, Tessel, SDK/ with SDKInfo.xml and the plugins)
#   run/User         settings and per-user data
#   run/Resources    skins and pictures
#   run/Language     language files
set(VISTREL_RUN_DIR ${CMAKE_BINARY_DIR}/run)
set(VISTREL_BIN_DIR ${VISTREL_RUN_DIR}/bin)
set(VISTREL_SDK_DIR ${VISTREL_BIN_DIR}/SDK)
set(VISTREL_TEST_BIN_DIR ${CMAKE_BINARY_DIR}/tests)
file(MAKE_DIRECTORY ${VISTREL_BIN_DIR} ${VISTREL_SDK_DIR} ${VISTREL_RUN_DIR}/User
     ${VISTREL_RUN_DIR}/Resources ${VISTREL_RUN_DIR}/Language)
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${VISTREL_BIN_DIR})
set(CMAKE_LIBRARY_OUTPUT_DIRECTORY ${VISTREL_BIN_DIR})
set(CMAKE_BUILD_RPATH_USE_ORIGIN ON)

# Adds each subfolder of the current folder that has a CMakeLists.txt, in name order. Subfolders whose
# names match the regular expression UNBATCHED are never compiled in batches.
function(vistrel_add_subfolders)
  cmake_parse_arguments(arg "" "UNBATCHED" "" ${ARGN})
  file(GLOB children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  set(batchLibraries ${CMAKE_UNITY_BUILD})
  foreach(child IN LISTS children)
    if(arg_UNBATCHED AND child MATCHES "${arg_UNBATCHED}")
      set(CMAKE_UNITY_BUILD OFF)
    else()
      set(CMAKE_UNITY_BUILD ${batchLibraries})
    endif()
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# Runs a program's shared libraries from beside it and from the program folder.
function(vistrel_set_rpath target)
  set_target_properties(${target} PROPERTIES BUILD_RPATH "$ORIGIN;${VISTREL_BIN_DIR}")
endfunction()

# A device plugin or an SDK stand-in that is loaded at run time from SDK/<folder>. It finds the
# libraries of its tree relative to itself, as the installed one does (cmake/Install.cmake): in a copy
# of the runnable tree a vendor SDK layer takes the simulated devices of SDK/common beside it, and
# with them the copy's SimDevices.xml.
function(vistrel_sdk_library target folder)
  set_target_properties(${target} PROPERTIES
    LIBRARY_OUTPUT_DIRECTORY ${VISTREL_SDK_DIR}/${folder}
    RUNTIME_OUTPUT_DIRECTORY ${VISTREL_SDK_DIR}/${folder}
    BUILD_RPATH "$ORIGIN;$ORIGIN/../common")
endfunction()

set(VISTREL_LSAN_SUPPRESSIONS ${CMAKE_SOURCE_DIR}/tests/lsan.supp)
set(VISTREL_TEST_ENV
  "QT_QPA_PLATFORM=offscreen"
  "LSAN_OPTIONS=suppressions=${VISTREL_LSAN_SUPPRESSIONS}:print_suppressions=0"
  "UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1"
  "VISTREL_SOURCE_DIR=${CMAKE_SOURCE_DIR}"
  "VISTREL_RUN_DIR=${VISTREL_RUN_DIR}"
  "VISTREL_TEST_FIXTURES=${CMAKE_SOURCE_DIR}/tests/fixtures")
# The sanitizer options come before those of the environment ctest runs in, which take precedence:
# ASAN_OPTIONS=fast_unwind_on_malloc=0:malloc_context_size=40 gives a report whole stacks, where the
# fast unwinder sees only the frames of code built with frame pointers.
set(VISTREL_TEST_ENV_MODIFICATION
  "ASAN_OPTIONS=string_prepend:detect_leaks=1:abort_on_error=0:strict_init_order=1:")
# Under ThreadSanitizer every report fails the test; Qt's locks are made visible by a preloaded library
# (tests/tsan), since Qt itself is not built with the sanitizer. Memory that Qt allocates, copies and
# frees inside itself under locks the sanitizer cannot see (its event queues, the argument blocks of
# queued calls) is left to Qt: the C library calls made from uninstrumented libraries do not count as
# accesses, while the locks and threads they take and start still order ours, and every access made by
# our own code stays checked.
if(VISTREL_TSAN)
  list(APPEND VISTREL_TEST_ENV
    "TSAN_OPTIONS=halt_on_error=1:exitcode=66:second_deadlock_stack=1:history_size=4:ignore_noninstrumented_modules=1:suppressions=${CMAKE_SOURCE_DIR}/tests/tsan/qt.supp"
    "LD_PRELOAD=${VISTREL_TEST_BIN_DIR}/tsan/libqt_tsan_annotations.so")
endif()

# The test folders of the engine libraries: their tests carry the label "engine", and the target
# engine_tests builds them alone (the thread-sanitizer build runs only these).
set(VISTREL_ENGINE_TEST_FOLDERS core data device media plugins)

# vistrel_test(<name> SOURCES ... [LIBS ...] [LABELS ...] [QT] [OWN_MAIN] [TIMEOUT s] [ENV ...]
#              [LAUNCHER command ...])
#   LAUNCHER runs the program through a command that takes it and its arguments.
#   LABELS tsan also runs the test in the thread-sanitizer stage (target tsan_tests), LABELS plain in
#   the stage built without sanitizers (target plain_tests).
#   A GoogleTest program (with gtest_main unless OWN_MAIN), or a QtTest program with QT.
#   Every test program runs headless (QT_QPA_PLATFORM=offscreen) unless ENV overrides it.
function(vistrel_test name)
  cmake_parse_arguments(T "QT;OWN_MAIN" "TIMEOUT" "SOURCES;LIBS;LABELS;ENV;LAUNCHER" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${VISTREL_TEST_BIN_DIR})
  vistrel_set_rpath(${name})
  target_compile_definitions(${name} PRIVATE
    VISTREL_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    VISTREL_RUN_DIR="${VISTREL_RUN_DIR}"
    VISTREL_TEST_FIXTURES="${CMAKE_SOURCE_DIR}/tests/fixtures")
  if(T_QT)
    # Widgets always, so that QTEST_MAIN starts a QApplication in every QtTest program.
    target_link_libraries(${name} PRIVATE ${T_LIBS} Qt6::Test Qt6::Widgets)
    # Each QtTest program ends only once the threads Qt started for it have ended.
    if(NOT TARGET vistrel_threads_ended_at_exit)
      add_library(vistrel_threads_ended_at_exit OBJECT ${CMAKE_SOURCE_DIR}/tests/common/ThreadsEndedAtExit.cpp
                  ${CMAKE_SOURCE_DIR}/tests/common/ThreadsEndedAtExit.h)
      target_compile_definitions(vistrel_threads_ended_at_exit PRIVATE VISTREL_THREADS_ENDED_AT_EXIT_QT=1)
      target_link_libraries(vistrel_threads_ended_at_exit PRIVATE Qt6::Core)
      target_include_directories(vistrel_threads_ended_at_exit PUBLIC ${CMAKE_SOURCE_DIR})
    endif()
    target_link_libraries(${name} PRIVATE vistrel_threads_ended_at_exit)
    list(APPEND T_LABELS gui)
  else()
    if(T_OWN_MAIN)
      target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock)
    else()
      target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
    endif()
    # And each GoogleTest program only once the threads its owners waited for have ended (no Qt here:
    # some of these programs link none).
    if(NOT TARGET vistrel_threads_ended_at_exit_engine)
      add_library(vistrel_threads_ended_at_exit_engine OBJECT
                  ${CMAKE_SOURCE_DIR}/tests/common/ThreadsEndedAtExit.cpp
                  ${CMAKE_SOURCE_DIR}/tests/common/ThreadsEndedAtExit.h)
      target_include_directories(vistrel_threads_ended_at_exit_engine PUBLIC ${CMAKE_SOURCE_DIR})
    endif()
    target_link_libraries(${name} PRIVATE vistrel_threads_ended_at_exit_engine)
  endif()
  add_test(NAME ${name} COMMAND ${T_LAUNCHER} $<TARGET_FILE:${name}> WORKING_DIRECTORY ${VISTREL_TEST_BIN_DIR})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  # For VISTREL_TEST_TIMEOUT_SCALE (tests/timeouts).
  set_property(GLOBAL APPEND PROPERTY VISTREL_TEST_TIMEOUTS "${name}=${T_TIMEOUT}")
  # A connection Qt refuses by name is a wiring fault even when no test looks at it.
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "${VISTREL_TEST_ENV};${T_ENV}"
    ENVIRONMENT_MODIFICATION "${VISTREL_TEST_ENV_MODIFICATION}"
    TIMEOUT ${T_TIMEOUT}
    FAIL_REGULAR_EXPRESSION "No such signal;No such slot")
  file(RELATIVE_PATH folder ${CMAKE_SOURCE_DIR}/tests ${CMAKE_CURRENT_SOURCE_DIR})
  string(REGEX REPLACE "/.*" "" folder "${folder}")
  if(folder IN_LIST VISTREL_ENGINE_TEST_FOLDERS)
    list(APPEND T_LABELS engine)
    set_property(GLOBAL APPEND PROPERTY VISTREL_ENGINE_TESTS ${name})
  endif()
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
  # Thread-heavy suites carry the label "tsan": the target tsan_tests builds them for the
  # thread-sanitizer stage of the test command.
  if("tsan" IN_LIST T_LABELS)
    set_property(GLOBAL APPEND PROPERTY VISTREL_TSAN_TESTS ${name})
  endif()
  # Suites whose subject the sanitizers replace (the allocator's arenas) carry the label "plain": the
  # target plain_tests builds them for the stage of the test command built without sanitizers.
  if("plain" IN_LIST T_LABELS)
    set_property(GLOBAL APPEND PROPERTY VISTREL_PLAIN_TESTS ${name})
  endif()
endfunction()

# Turns moc, uic and rcc off for each target of a folder (and of its subfolders) whose own files give
# them nothing to do: no Q_OBJECT, Q_GADGET or Q_NAMESPACE in a source or in the header beside it, no
# form included, no resource file listed. Such a target then waits for no other target's generated
# files and compiles no empty moc file. Run once every target exists.
function(vistrel_autogen_where_needed folder)
  get_property(targets DIRECTORY ${folder} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY" OR type STREQUAL "UTILITY")
      continue()
    endif()
    get_target_property(automoc ${target} AUTOMOC)
    get_target_property(autouic ${target} AUTOUIC)
    get_target_property(autorcc ${target} AUTORCC)
    if(NOT automoc AND NOT autouic AND NOT autorcc)
      continue()
    endif()
    get_target_property(sources ${target} SOURCES)
    get_target_property(sourceDir ${target} SOURCE_DIR)
    set(needed FALSE)
    foreach(source IN LISTS sources)
      if(source MATCHES "\\$<|\\.(ui|qrc)$")
        set(needed TRUE)
        break()
      endif()
      get_filename_component(path ${source} ABSOLUTE BASE_DIR ${sourceDir})
      get_filename_component(dir ${path} DIRECTORY)
      get_filename_component(base ${path} NAME_WE)
      set(files ${path})
      foreach(ext h hpp hh)
        if(EXISTS ${dir}/${base}.${ext})
          list(APPEND files ${dir}/${base}.${ext})
        endif()
      endforeach()
      foreach(file IN LISTS files)
        if(NOT EXISTS ${file})
          set(needed TRUE)
          break()
        endif()
        file(STRINGS ${file} hits LIMIT_COUNT 1
             REGEX "Q_OBJECT|Q_GADGET|Q_NAMESPACE|Q_PLUGIN_METADATA|#[ \t]*include[ \t]*[\"<](ui_|moc_|[^\">]*\\.moc[\">])")
        if(hits)
          set(needed TRUE)
          break()
        endif()
      endforeach()
      if(needed)
        break()
      endif()
    endforeach()
    if(NOT needed)
      set_target_properties(${target} PROPERTIES AUTOMOC OFF AUTOUIC OFF AUTORCC OFF)
    endif()
  endforeach()
  get_property(children DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
  foreach(child IN LISTS children)
    vistrel_autogen_where_needed(${child})
  endforeach()
endfunction()
