# Run by "cmake --install" (and so by cpack) for a game's packages, after the
# bundle is in place under the prefix:
#   _gs_bundle      the bundle, relative to the prefix
#   _gs_name        its name, which is the executable's
#   _gs_icon        the icon's file name in Resources, or empty for no icon theme copy
#   _gs_identifier  the name the icon takes in the theme
#   _gs_strip       the strip program, or empty
set(_gs_root "$ENV{DESTDIR}${CMAKE_INSTALL_PREFIX}/${_gs_bundle}")
file(GLOB _gs_libraries "${_gs_root}/Contents/Resources/*.so" "${_gs_root}/Contents/Resources/*.dylib")

# A player gets no debugging information; the dynamic symbols stay, which the
# engine binds to.
if(_gs_strip)
  foreach(_gs_file "${_gs_root}/Contents/MacOS/${_gs_name}" ${_gs_libraries})
    execute_process(COMMAND "${_gs_strip}" --remove-section=.comment --remove-section=.note --strip-unneeded
      "${_gs_file}" RESULT_VARIABLE _gs_failed)
    if(_gs_failed)
      message(FATAL_ERROR "could not strip ${_gs_file}")
    endif()
  endforeach()
endif()

# Libraries are loaded, not run.
if(_gs_libraries)
  file(CHMOD ${_gs_libraries} PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
endif()

# The icon goes where the hicolor theme looks for its size.
if(_gs_icon)
  set(_gs_icon_file "${_gs_root}/Contents/Resources/${_gs_icon}")
  file(READ "${_gs_icon_file}" _gs_head LIMIT 24 HEX)
  if(NOT _gs_head MATCHES "^89504e470d0a1a0a........49484452(........)(........)$")
    message(FATAL_ERROR "${_gs_icon_file}: the icon is not a PNG image")
  endif()
  math(EXPR _gs_width "0x${CMAKE_MATCH_1}")
  math(EXPR _gs_height "0x${CMAKE_MATCH_2}")
  if(NOT _gs_width EQUAL _gs_height OR NOT _gs_width MATCHES "^(16|22|24|32|36|48|64|72|96|128|192|256|512)$")
    message(FATAL_ERROR "${_gs_icon_file}: the icon is ${_gs_width}x${_gs_height}; the icon theme takes square "
      "icons of 16, 22, 24, 32, 36, 48, 64, 72, 96, 128, 192, 256 or 512 pixels")
  endif()
  file(INSTALL DESTINATION "${CMAKE_INSTALL_PREFIX}/share/icons/hicolor/${_gs_width}x${_gs_width}/apps"
    TYPE FILE RENAME "${_gs_identifier}.png" FILES "${_gs_icon_file}")
endif()
