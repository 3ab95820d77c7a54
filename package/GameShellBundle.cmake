# gameshell_add_bundle(<Name> ENGINE <target>
#                      [IDENTIFIER <reverse-dns id>] [ICON <png>]
#                      [RESOURCES <files or folders>...]
#                      [DOCUMENT_TYPES <mime/type>...]
#                      [UNINSTALL_LIST <file>]
#                      [VERSION <version> VENDOR <text> SUMMARY <one line>
#                       DESCRIPTION <paragraphs> HOMEPAGE <url> LICENSE <SPDX id>
#                       CONTACT "<name> <address>" [LICENSE_FILE <file>]])
#
# Names the engine library corvanec.dylib and assembles <Name>.app in the
# build folder (target <Name>_bundle, part of the default build):
#   Contents/Info.plist           name, identifier, executable, icon, document types
#   Contents/MacOS/<Name>         the launcher
#   Contents/Resources/           the engine, libSonomix.so, libTunebox.so, the
#                                 resources (folders keep their name), the icon,
#                                 and the uninstall list as uninstall.log
# The engine finds the libraries beside itself through the run path $ORIGIN,
# so the bundle runs wherever it is moved.  install() puts the bundle at the
# top of the install prefix.
#
# With VERSION, the game is also packaged for players: a Debian package and an
# archive, made by "cpack" in the calling folder's build folder or by the
# target <Name>_package (GameShellPackage.cmake tells what each holds).
# CONTACT is the package's maintainer.  LICENSE_FILE gives the licence's text
# where Debian does not carry it in /usr/share/common-licenses.
#
# Relative paths are taken from the current source folder.

include(${CMAKE_CURRENT_LIST_DIR}/GameShellPackage.cmake)

# What an engine library needs to bind to the launcher: its headers as an
# engine sees them, SDL 1.2, -Bsymbolic (the launcher exports variables
# named like the engine's entry points, and the engine's own calls must not
# bind to them), and the host names left undefined until the launcher loads
# the library, even where the project links with --no-undefined.
function(gameshell_engine_host_requirements target include_dir sdl_target)
  target_include_directories(${target} INTERFACE ${include_dir})
  target_compile_definitions(${target} INTERFACE LAUNCHER_ENGINE_BUILD)
  target_link_libraries(${target} INTERFACE ${sdl_target})
  target_link_options(${target} INTERFACE "LINKER:-Bsymbolic" "LINKER:-z,undefs")
endfunction()

function(_gameshell_xml_escape out text)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(gameshell_add_bundle name)
  cmake_parse_arguments(PARSE_ARGV 1 B ""
    "ENGINE;IDENTIFIER;ICON;UNINSTALL_LIST;VERSION;VENDOR;SUMMARY;DESCRIPTION;HOMEPAGE;LICENSE;LICENSE_FILE;CONTACT"
    "RESOURCES;DOCUMENT_TYPES")
  if(B_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "gameshell_add_bundle(${name}): unexpected arguments: ${B_UNPARSED_ARGUMENTS}")
  endif()
  if(NOT name MATCHES "^[A-Za-z0-9][A-Za-z0-9._+-]*$")
    message(FATAL_ERROR "gameshell_add_bundle: \"${name}\" cannot name a bundle and its executable")
  endif()
  if(NOT B_ENGINE OR NOT TARGET "${B_ENGINE}")
    message(FATAL_ERROR "gameshell_add_bundle(${name}): ENGINE must name a shared library target")
  endif()
  if(NOT B_IDENTIFIER)
    string(REGEX REPLACE "[^A-Za-z0-9_-]" "_" B_IDENTIFIER "local.gameshell.${name}")
  endif()
  # The identifier also names the game's desktop entry and icon.
  if(NOT B_IDENTIFIER MATCHES "^[A-Za-z_][A-Za-z0-9_-]*(\\.[A-Za-z_][A-Za-z0-9_-]*)+$")
    message(FATAL_ERROR "gameshell_add_bundle(${name}): IDENTIFIER \"${B_IDENTIFIER}\" is not a reverse-DNS name")
  endif()

  if(NOT B_VERSION)
    foreach(packaging VENDOR SUMMARY DESCRIPTION HOMEPAGE LICENSE LICENSE_FILE CONTACT)
      if(B_${packaging})
        message(FATAL_ERROR "gameshell_add_bundle(${name}): ${packaging} is for packages, which need a VERSION")
      endif()
    endforeach()
  endif()

  set_target_properties(${B_ENGINE} PROPERTIES
    PREFIX ""
    OUTPUT_NAME corvanec
    SUFFIX ".dylib"
    BUILD_WITH_INSTALL_RPATH ON
    INSTALL_RPATH "$ORIGIN")

  set(bundle ${CMAKE_BINARY_DIR}/${name}.app)
  set(resources ${bundle}/Contents/Resources)
  set(plist ${CMAKE_CURRENT_BINARY_DIR}/${name}.app.Info.plist)
  set(stamp ${CMAKE_CURRENT_BINARY_DIR}/${name}.app.stamp)

  # --- Info.plist
  _gameshell_xml_escape(_gsb_name "${name}")
  set(_gsb_identifier "${B_IDENTIFIER}")
  set(_gsb_icon_xml "")
  set(_gsb_types_xml "")
  set(_gsb_version_xml "")
  if(B_VERSION)
    _gameshell_xml_escape(version_text "${B_VERSION}")
    set(_gsb_version_xml "  <key>CFBundleShortVersionString</key>\n  <string>${version_text}</string>\n")
  endif()
  set(copies "")
  set(depends "")
  set(icon_name "")
  if(B_ICON)
    get_filename_component(icon "${B_ICON}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    get_filename_component(icon_name "${icon}" NAME)
    _gameshell_xml_escape(icon_text "${icon_name}")
    string(APPEND _gsb_icon_xml "  <key>CFBundleIconFile</key>\n  <string>${icon_text}</string>\n")
    list(APPEND copies COMMAND ${CMAKE_COMMAND} -E copy "${icon}" "${resources}/${icon_name}")
    list(APPEND depends "${icon}")
  endif()
  if(B_DOCUMENT_TYPES)
    string(APPEND _gsb_types_xml "  <key>CFBundleDocumentTypes</key>\n  <array>\n")
    foreach(type ${B_DOCUMENT_TYPES})
      if(NOT type MATCHES "^[A-Za-z0-9][A-Za-z0-9.+_-]*/[A-Za-z0-9][A-Za-z0-9.+_-]*$")
        message(FATAL_ERROR "gameshell_add_bundle(${name}): \"${type}\" is not a MIME type")
      endif()
      string(APPEND _gsb_types_xml
        "    <dict>\n"
        "      <key>CFBundleTypeMIMETypes</key>\n"
        "      <array><string>${type}</string></array>\n"
        "      <key>CFBundleTypeRole</key>\n"
        "      <string>Viewer</string>\n"
        "    </dict>\n")
    endforeach()
    string(APPEND _gsb_types_xml "  </array>\n")
  endif()
  configure_file(${CMAKE_CURRENT_FUNCTION_LIST_DIR}/Info.plist.in ${plist} @ONLY)

  # --- Resources
  foreach(item ${B_RESOURCES})
    get_filename_component(path "${item}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    get_filename_component(item_name "${path}" NAME)
    if(IS_DIRECTORY "${path}")
      file(GLOB_RECURSE inside CONFIGURE_DEPENDS "${path}/*")
      list(APPEND depends ${inside})
      list(APPEND copies COMMAND ${CMAKE_COMMAND} -E copy_directory "${path}" "${resources}/${item_name}")
    else()
      list(APPEND depends "${path}")
      list(APPEND copies COMMAND ${CMAKE_COMMAND} -E copy "${path}" "${resources}/")
    endif()
  endforeach()
  if(B_UNINSTALL_LIST)
    get_filename_component(list_file "${B_UNINSTALL_LIST}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    list(APPEND depends "${list_file}")
    list(APPEND copies COMMAND ${CMAKE_COMMAND} -E copy "${list_file}" "${resources}/uninstall.log")
  endif()

  # The bundle is made afresh each time, so it holds exactly what is listed.
  set(parts $<TARGET_FILE:GameShell::Launcher> $<TARGET_FILE:${B_ENGINE}>
    $<TARGET_FILE:GameShell::Sonomix> $<TARGET_FILE:GameShell::Tunebox>)
  add_custom_command(
    OUTPUT ${stamp}
    COMMAND ${CMAKE_COMMAND} -E rm -rf "${bundle}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${bundle}/Contents/MacOS" "${resources}"
    COMMAND ${CMAKE_COMMAND} -E copy "${plist}" "${bundle}/Contents/Info.plist"
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:GameShell::Launcher> "${bundle}/Contents/MacOS/${name}"
    COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${B_ENGINE}> $<TARGET_FILE:GameShell::Sonomix>
      $<TARGET_FILE:GameShell::Tunebox> "${resources}/"
    ${copies}
    COMMAND ${CMAKE_COMMAND} -E touch "${stamp}"
    DEPENDS ${parts} ${plist} ${depends}
    COMMENT "Assembling ${name}.app"
    VERBATIM)
  add_custom_target(${name}_bundle ALL DEPENDS ${stamp})

  install(DIRECTORY "${bundle}" DESTINATION . USE_SOURCE_PERMISSIONS)

  if(B_VERSION)
    _gameshell_add_packages(${name} ${B_IDENTIFIER} "${bundle}" "${icon_name}" "${B_DOCUMENT_TYPES}")
  endif()
endfunction()
