# Project-wide compile options and helpers for tests, benchmarks and fuzzers.

add_compile_options(-Wall -Wextra -Wpedantic -Wno-missing-field-initializers)
add_compile_definitions(QT_DEPRECATED_WARNINGS QT_NO_FOREACH)

if(ARVOLIN_SANITIZE)
  string(REPLACE ";" "," _san "${ARVOLIN_SANITIZE}")
  add_compile_options(-fsanitize=${_san} -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=${_san})
endif()

if(ARVOLIN_BUILD_FUZZ)
  # Coverage for the libraries the fuzzers link; the fuzzers add the driver.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()

# Every subfolder with a CMakeLists.txt is a part of the build, so a new layer
# or test area needs no edit of a shared file.
function(arvolin_add_subdirectories)
  file(GLOB _children LIST_DIRECTORIES true RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT _children)
  foreach(_child ${_children})
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${_child} AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${_child}/CMakeLists.txt)
      add_subdirectory(${_child})
    endif()
  endforeach()
endfunction()

# The command that runs TARGET on an Xvfb of its own from the headless
# wrapper, without the wrapper's JACK server (the test brings its own).
function(arvolin_own_display_command result target)
  set(${result} env -u DISPLAY ARVOLIN_HEADLESS_NO_JACK=1 ${CMAKE_SOURCE_DIR}/scripts/headless.sh
      $<TARGET_FILE:${target}> PARENT_SCOPE)
endfunction()

# arvolin_add_test(NAME SOURCES ... LIBS ... [LABELS ...] [HEADLESS | OWN_DISPLAY] [RESOURCES] [SERIAL]
#                  [TIMEOUT s] [ARGS ...])
# A test runs with the offscreen platform and with modal boxes answered on
# their own; HEADLESS tests need the wrapper's Xvfb or JACK server and carry
# the label "headless". OWN_DISPLAY tests get an Xvfb of their own from the
# wrapper (and bring their own JACK server), so they run beside the others.
# RESOURCES: the test reads what the build stages in Resources/ (course.dat,
# the soundfont, the syllable sounds). SERIAL: the test measures real-time
# dates to the millisecond, so it runs with no other test beside it (other
# tests' load makes the JACK dummy server itself run late), or starts the whole
# application, which now and then found no input device while other tests'
# JACK servers and clients came and went. ARGS go to the test program.
function(arvolin_add_test name)
  cmake_parse_arguments(T "HEADLESS;OWN_DISPLAY;RESOURCES;SERIAL" "TIMEOUT" "SOURCES;LIBS;LABELS;ENV;ARGS" ${ARGN})
  if(T_OWN_DISPLAY)
    set(T_HEADLESS TRUE)
  endif()
  add_executable(${name} ${T_SOURCES})
  if(T_RESOURCES)
    add_dependencies(${name} arvolin_resources)
  endif()
  target_link_libraries(${name} PRIVATE Qt5::Test ${T_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  if(T_OWN_DISPLAY)
    arvolin_own_display_command(_command ${name})
    add_test(NAME ${name} COMMAND ${_command} ${T_ARGS})
  else()
    add_test(NAME ${name} COMMAND ${name} ${T_ARGS})
  endif()
  set(_env "ARVOLIN_NONINTERACTIVE=1" "ARVOLIN_TEST_FIXTURES=${CMAKE_SOURCE_DIR}/tests/fixtures"
           "ARVOLIN_BUILD_DIR=${CMAKE_BINARY_DIR}" "ARVOLIN_SCRIPTS=${CMAKE_SOURCE_DIR}/scripts" ${T_ENV})
  if(NOT T_HEADLESS)
    list(APPEND _env "QT_QPA_PLATFORM=offscreen")
  else()
    list(APPEND T_LABELS headless)
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  set_tests_properties(${name} PROPERTIES ENVIRONMENT "${_env}" TIMEOUT ${T_TIMEOUT})
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
  if(T_HEADLESS AND NOT T_OWN_DISPLAY)
    # The wrapper's display is shared: windows of tests running at the same time take each other's
    # activation, and with it the keyboard focus.
    set_tests_properties(${name} PROPERTIES RESOURCE_LOCK shared_display)
  endif()
  if(T_SERIAL)
    set_tests_properties(${name} PROPERTIES RUN_SERIAL TRUE)
  endif()
  if("tsan" IN_LIST T_LABELS)
    set_property(GLOBAL APPEND PROPERTY ARVOLIN_TSAN_TESTS ${name})
  endif()
  arvolin_test_uses_jack(_jack ${T_SOURCES})
  if(_jack)
    arvolin_test_starts_jack(${name})
  endif()
endfunction()

# Whether a test starts JACK servers of its own (through the test support's
# server or the sample course session).
function(arvolin_test_uses_jack result)
  set(_uses FALSE)
  foreach(_source ${ARGN})
    get_filename_component(_path ${_source} ABSOLUTE)
    if(EXISTS ${_path})
      file(STRINGS ${_path} _lines REGEX "#include \"(jackdummyserver|samplecoursesession)\\.h\"")
      if(_lines)
        set(_uses TRUE)
      endif()
    endif()
  endforeach()
  set(${result} ${_uses} PARENT_SCOPE)
endfunction()

# arvolin_test_starts_jack(TEST [SERVERS]): TEST runs SERVERS JACK servers of
# its own at once (default one: the test support's server, also inside the
# sample course session; the wrapper that gives a test a display of its own
# starts none). JACK runs only eight servers on a machine: scripts/ctest-jack.sh
# hands the ones free at the start of a run out as the resource "jack", so such
# tests wait for a slot rather than fail for want of one. A real-time server
# with its client loads two processors: the test counts as two of ctest's -j
# jobs.
function(arvolin_test_starts_jack test)
  set(_servers 1)
  if(ARGC GREATER 1)
    set(_servers ${ARGV1})
  endif()
  set_tests_properties(${test} PROPERTIES PROCESSORS 2 RESOURCE_GROUPS "jack:${_servers}")
endfunction()

# arvolin_add_benchmark(NAME SOURCES ... LIBS ... [RESOURCES])
function(arvolin_add_benchmark name)
  cmake_parse_arguments(B "RESOURCES" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${B_SOURCES})
  if(B_RESOURCES)
    add_dependencies(${name} arvolin_resources)
  endif()
  target_link_libraries(${name} PRIVATE benchmark::benchmark ${B_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# arvolin_add_fuzzer(NAME SOURCES ... LIBS ...): built only with ARVOLIN_BUILD_FUZZ
# (clang); the test scripts run each one for a bounded time.
function(arvolin_add_fuzzer name)
  cmake_parse_arguments(F "" "" "SOURCES;LIBS" ${ARGN})
  if(NOT ARVOLIN_BUILD_FUZZ)
    return()
  endif()
  add_executable(${name} ${F_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${name} PRIVATE ${F_LIBS})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  set_property(GLOBAL APPEND PROPERTY ARVOLIN_FUZZERS ${name})
endfunction()
