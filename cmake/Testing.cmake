# gameshell_add_gtest(NAME SOURCES a.cpp ... LIBS x y [LABELS l1 l2] [ENV "A=1;B=2"]
#                     [WHOLE] [SDL12COMPAT])
#
# Builds gtest program NAME and registers its tests (gameshell_register_gtest
# below): each test case a test of its own, unless WHOLE asks for the program
# to run as one test, for suites whose cases share one costly set-up.  The
# label is "plain" unless LABELS names others.
#
# Every such test runs headless: SDL's dummy video driver, and the dummy
# audio driver unless a test asks for the disk driver itself.  Every test
# also runs under each sanitizer; GAMESHELL_TEST_ENV carries that sanitizer's
# options, which the launched child processes inherit.
#
# SDL12COMPAT: tests that drive SDL for real run a second time, in the plain
# build, on the SDL 1.2 interface reimplemented over SDL 2 (named
# <test>.sdl12compat, label sdl12compat added); see cmake/Sdl12Compat.cmake.
include(GoogleTest)
find_package(GTest REQUIRED)
include(${CMAKE_CURRENT_LIST_DIR}/Sdl12Compat.cmake)

set(GAMESHELL_TEST_ENV "GAMESHELL_SOURCE_DIR=${PROJECT_SOURCE_DIR};GAMESHELL_BINARY_DIR=${PROJECT_BINARY_DIR}")
if(GAMESHELL_SANITIZE STREQUAL "thread")
  list(APPEND GAMESHELL_TEST_ENV
       "TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=${PROJECT_SOURCE_DIR}/tests/tsan.supp")
elseif(GAMESHELL_SANITIZE STREQUAL "address")
  list(APPEND GAMESHELL_TEST_ENV "LSAN_OPTIONS=suppressions=${PROJECT_SOURCE_DIR}/tests/lsan.supp")
endif()

# The environment of a headless test: SDL's dummy drivers and the
# sanitizer's options.
set(GAMESHELL_HEADLESS_ENV "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy;${GAMESHELL_TEST_ENV}")

# gameshell_register_gtest(PROGRAM [WHOLE] [RUN_SERIAL] [SDL12COMPAT] [SUFFIX .s]
#                          [ENV "A=1;B=2"] [LABELS l1 l2])
#
# Registers the tests of gtest program PROGRAM, which is built already: one
# test per case, or with WHOLE the program as one test named PROGRAM.  SUFFIX
# is appended to every name, so one program can be registered again under
# another ENV.  SDL12COMPAT registers them once more on the other SDL 1.2
# library, with ".sdl12compat" after the suffix and the label sdl12compat
# added to LABELS.
function(gameshell_register_gtest program)
  cmake_parse_arguments(T "WHOLE;RUN_SERIAL;SDL12COMPAT" "SUFFIX" "ENV;LABELS" ${ARGN})
  gameshell_register_gtest_once(${program} "${T_SUFFIX}" "${T_ENV}" "${T_LABELS}" "${T_WHOLE}" "${T_RUN_SERIAL}")
  if(T_SDL12COMPAT AND GAMESHELL_SDL12COMPAT_DIR)
    gameshell_sdl12compat_check(${program})
    gameshell_sdl12compat_env("${T_ENV}" compat_env)
    gameshell_register_gtest_once(${program} "${T_SUFFIX}.sdl12compat" "${compat_env}" "${T_LABELS};sdl12compat"
                                  "${T_WHOLE}" "${T_RUN_SERIAL}")
  endif()
endfunction()

function(gameshell_register_gtest_once program suffix env labels whole serial)
  if(serial)
    set(serial TRUE)
  else()
    set(serial FALSE)
  endif()
  if(whole)
    add_test(NAME ${program}${suffix} COMMAND ${program})
    set_tests_properties(${program}${suffix} PROPERTIES
      ENVIRONMENT "${env}" LABELS "${labels}" TIMEOUT 300 RUN_SERIAL ${serial})
    return()
  endif()
  string(MAKE_C_IDENTIFIER "${program}${suffix}" list)
  gtest_discover_tests(${program}
    TEST_SUFFIX "${suffix}"
    TEST_LIST ${list}_TESTS
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300)
  # gtest_discover_tests passes each element of a list-valued property as an
  # argument of its own, which scrambles the property/value pairs.  The lists
  # are set by a script that ctest reads after the discovered tests (made at
  # generation, since the environment may name a target's file).
  set(script "${CMAKE_CURRENT_BINARY_DIR}/${list}_properties.cmake")
  file(GENERATE OUTPUT "${script}" CONTENT
    "if(${list}_TESTS)\n  set_tests_properties(\${${list}_TESTS} PROPERTIES ENVIRONMENT [==[${env}]==] LABELS [==[${labels}]==] RUN_SERIAL ${serial})\nendif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
endfunction()

function(gameshell_add_gtest name)
  cmake_parse_arguments(T "WHOLE;SDL12COMPAT" "" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} test_support GTest::gtest GTest::gtest_main)
  if(NOT T_LABELS)
    set(T_LABELS plain)
  endif()
  set(flags "")
  if(T_WHOLE)
    list(APPEND flags WHOLE)
  endif()
  if(T_SDL12COMPAT)
    list(APPEND flags SDL12COMPAT)
  endif()
  gameshell_register_gtest(${name} ${flags} ENV "${GAMESHELL_HEADLESS_ENV};${T_ENV}" LABELS ${T_LABELS})
endfunction()
