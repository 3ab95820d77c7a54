# gameshell_add_gtest(NAME SOURCES a.cpp ... LIBS x y [LABELS l1 l2] [ENV "A=1;B=2"]
#                     [SUFFIX .s] [WHOLE] [SDL12COMPAT])
#
# Each test case becomes a test of its own, unless WHOLE asks for the program
# to run as one test: for suites whose cases share one costly set-up.
# SUFFIX is appended to every test name, so that the same tests can be
# registered again under another ENV.
# SDL12COMPAT registers the tests once more on the other SDL 1.2 library
# (cmake/Sdl12Compat.cmake).
#
# Every test runs headless: SDL's dummy video driver, and the dummy audio
# driver unless a test asks for the disk driver itself.  Every test also runs
# under each sanitizer; GAMESHELL_TEST_ENV carries that sanitizer's options,
# which the launched child processes inherit.
#
# SDL12COMPAT: tests that drive SDL for real run a second time, in the plain
# build, on the SDL 1.2 interface reimplemented over SDL 2 (named
# <test>.sdl12compat, label sdl12compat); see cmake/Sdl12Compat.cmake.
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

function(gameshell_add_gtest name)
  cmake_parse_arguments(T "WHOLE;SDL12COMPAT" "SUFFIX" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} test_support GTest::gtest GTest::gtest_main)
  set(env "SDL_VIDEODRIVER=dummy;SDL_AUDIODRIVER=dummy;${GAMESHELL_TEST_ENV};${T_ENV}")
  if(NOT T_LABELS)
    set(T_LABELS plain)
  endif()
  if(T_WHOLE)
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES ENVIRONMENT "${env}" LABELS "${T_LABELS}" TIMEOUT 300)
    if(T_SDL12COMPAT)
      gameshell_sdl12compat_test(${name} ${name})
    endif()
    return()
  endif()
  gtest_discover_tests(${name}
    TEST_SUFFIX "${T_SUFFIX}"
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300)
  # gtest_discover_tests passes each element of a list-valued property as an
  # argument of its own, which scrambles the property/value pairs.  The two
  # lists are set by a script that ctest reads after the discovered tests.
  set(script "${CMAKE_CURRENT_BINARY_DIR}/${name}_properties.cmake")
  file(WRITE "${script}"
    "if(${name}_TESTS)\n"
    "  set_tests_properties(\${${name}_TESTS} PROPERTIES ENVIRONMENT [==[${env}]==] LABELS [==[${T_LABELS}]==])\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
  if(T_SDL12COMPAT)
    gameshell_sdl12compat_gtest(${name} "${env}")
  endif()
endfunction()
