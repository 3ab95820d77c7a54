# The second run of the tests that drive SDL for real, on the SDL 1.2
# interface reimplemented over SDL 2, which most distributions now ship in
# place of the classic library.  The build compiles and links against the
# classic development files; at run time LD_LIBRARY_PATH points the loader
# at the other libSDL-1.2.so.0, installed beside the classic one.
#
# Every process of such a run gets the probe preloaded (tests/sdl-library),
# and the test program checks what the probes and its own process report, so
# a run that silently fell back to the classic library fails.
#
# Plain build only.  Under LeakSanitizer every launcher run on it ends with
# leaks of SDL 2's own (memory allocated inside libSDL2 that its video
# shutdown never frees), which only suppressions for another project's library
# would silence; and the sanitizers check our code, which a second SDL does
# not change.
set(GAMESHELL_SDL12COMPAT_DIR "")
if(NOT GAMESHELL_SANITIZE)
  find_path(GAMESHELL_SDL12COMPAT_LIBRARY_DIR libSDL-1.2.so.0
            PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/sdl12-compat /usr/lib64/sdl12-compat /usr/lib/sdl12-compat
            NO_DEFAULT_PATH)
  if(GAMESHELL_SDL12COMPAT_LIBRARY_DIR)
    set(GAMESHELL_SDL12COMPAT_DIR "${GAMESHELL_SDL12COMPAT_LIBRARY_DIR}")
    add_subdirectory(${PROJECT_SOURCE_DIR}/tests/sdl-library ${PROJECT_BINARY_DIR}/tests/sdl-library)
  else()
    message(WARNING "sdl12-compat not found (scripts/install-deps.sh installs it): "
                    "the tests run on the classic SDL 1.2 only")
  endif()
endif()

# The environment that selects the other library, for a test whose own
# environment is `env` (gameshell_register_gtest in cmake/Testing.cmake
# registers the second run).
function(gameshell_sdl12compat_env env out)
  set(${out}
      "${env};LD_LIBRARY_PATH=${GAMESHELL_SDL12COMPAT_DIR};GAMESHELL_SDL_EXPECT=${GAMESHELL_SDL12COMPAT_DIR};LD_PRELOAD=$<TARGET_FILE:sdl_library_probe>"
      PARENT_SCOPE)
endfunction()

# Gives gtest program `target` the check of which library its run used, and
# the probe its processes preload.
function(gameshell_sdl12compat_check target)
  target_link_libraries(${target} PRIVATE sdl_library_check)
  add_dependencies(${target} sdl_library_probe)
endfunction()
