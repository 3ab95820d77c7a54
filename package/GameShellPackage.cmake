# What gameshell_add_bundle adds when it is given a VERSION: the files a
# player's system wants beside the bundle, install rules for two CPack
# components, and a CPack configuration in the folder gameshell_add_bundle
# was called from, so that "cpack" there after a build (or the target
# <Name>_package, which builds the bundle first) makes
#   <package>_<version>_<arch>.deb
#       /usr/lib/games/<identifier>/<Name>.app    the bundle (it holds libraries)
#       /usr/games/<package>                      a link to the bundle's executable
#       /usr/share/applications/<identifier>.desktop
#       /usr/share/icons/hicolor/<N>x<N>/apps/<identifier>.png
#       /usr/share/metainfo/<identifier>.metainfo.xml
#       /usr/share/man/man6/<package>.6.gz
#       /usr/share/doc/<package>/copyright, changelog.gz
#     its dependencies computed from the binaries by dpkg-shlibdeps;
#   <Name>-<version>-linux-<processor>.tar.gz
#       <Name>.app and gameshell-desktop, which adds it to a player's menu.
# <package> is the name in lower case, which also names the command.

# Text for a control-file-like field: continuation lines start with a blank,
# an empty line is " .".
function(_gameshell_folded out text)
  string(REPLACE "\n" ";" lines "${text}")
  set(result "")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    if(line STREQUAL "")
      string(APPEND result "\n .")
    else()
      string(APPEND result "\n ${line}")
    endif()
  endforeach()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# Paragraphs (separated by an empty line) with their lines filled to at most
# 72 characters where the words allow, as a package description reads best.
function(_gameshell_filled out text)
  string(STRIP "${text}" text)
  string(REGEX REPLACE "\n[ \t]*\n[ \t\n]*" "\r" text "${text}")
  string(REGEX REPLACE "[ \t\n]+" " " text "${text}")
  string(REPLACE "\r" ";" paragraphs "${text}")
  set(result "")
  foreach(paragraph IN LISTS paragraphs)
    string(REPLACE " " ";" words "${paragraph}")
    set(line "")
    if(NOT result STREQUAL "")
      string(APPEND result "\n\n")
    endif()
    foreach(word IN LISTS words)
      string(LENGTH "${line} ${word}" length)
      if(line STREQUAL "")
        set(line "${word}")
      elseif(length GREATER 72)
        string(APPEND result "${line}\n")
        set(line "${word}")
      else()
        string(APPEND line " ${word}")
      endif()
    endforeach()
    string(APPEND result "${line}")
  endforeach()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

# roff text: a backslash doubled, a dash escaped, no line starting with a
# control character.
function(_gameshell_roff out text)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  string(REPLACE "\"" "\\(dq" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

function(_gameshell_gzip source target)
  find_program(GAMESHELL_GZIP gzip REQUIRED)
  # No name and no time stamp in the header, so the package is reproducible.
  execute_process(COMMAND ${GAMESHELL_GZIP} -9nc "${source}" OUTPUT_FILE "${target}"
    RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip of ${source} failed")
  endif()
endfunction()

# Called by gameshell_add_bundle with its parsed arguments (B_*) in scope.
function(_gameshell_add_packages name identifier bundle icon_name mime_types)
  set(_GAMESHELL_PACKAGE_DIR ${CMAKE_CURRENT_FUNCTION_LIST_DIR})
  # Licences whose full text every Debian system carries.
  set(_GAMESHELL_COMMON_LICENSES
    "Apache-2.0=Apache-2.0" "CC0-1.0=CC0-1.0" "MPL-2.0=MPL-2.0" "MPL-1.1=MPL-1.1"
    "GPL-2.0-only=GPL-2" "GPL-2.0-or-later=GPL-2" "GPL-3.0-only=GPL-3" "GPL-3.0-or-later=GPL-3"
    "LGPL-2.1-only=LGPL-2.1" "LGPL-2.1-or-later=LGPL-2.1" "LGPL-3.0-only=LGPL-3" "LGPL-3.0-or-later=LGPL-3"
    "GFDL-1.3-only=GFDL-1.3" "GFDL-1.3-or-later=GFDL-1.3" "Artistic-1.0-Perl=Artistic")
  foreach(required VENDOR SUMMARY DESCRIPTION HOMEPAGE LICENSE CONTACT)
    if(NOT B_${required})
      message(FATAL_ERROR "gameshell_add_bundle(${name}): VERSION makes packages, which need ${required} too")
    endif()
  endforeach()
  if(NOT B_VERSION MATCHES "^[0-9][A-Za-z0-9.+~]*$")
    message(FATAL_ERROR "gameshell_add_bundle(${name}): VERSION \"${B_VERSION}\" is no package version "
      "(a digit, then letters, digits, \".\", \"+\" or \"~\")")
  endif()
  if(B_SUMMARY MATCHES "\n" OR B_SUMMARY MATCHES "\\.$")
    message(FATAL_ERROR "gameshell_add_bundle(${name}): SUMMARY is one line and no sentence (no final \".\")")
  endif()
  string(LENGTH "${B_SUMMARY}" summary_length)
  if(summary_length GREATER 70)
    message(FATAL_ERROR "gameshell_add_bundle(${name}): SUMMARY is longer than 70 characters")
  endif()
  if(NOT B_HOMEPAGE MATCHES "^https?://[^ \t\n]+$")
    message(FATAL_ERROR "gameshell_add_bundle(${name}): HOMEPAGE \"${B_HOMEPAGE}\" is no web address")
  endif()
  if(NOT B_CONTACT MATCHES "^[^<>\n]+ <[^<> \t\n]+@[^<> \t\n]+>$")
    message(FATAL_ERROR "gameshell_add_bundle(${name}): CONTACT is \"Name <address>\", the package's maintainer")
  endif()
  if(B_VENDOR MATCHES "\n")
    message(FATAL_ERROR "gameshell_add_bundle(${name}): VENDOR is one line")
  endif()
  string(TOLOWER "${name}" package)
  string(REGEX REPLACE "[^a-z0-9.+-]" "-" package "${package}")
  if(NOT package MATCHES "^[a-z0-9][a-z0-9.+-]+$")
    message(FATAL_ERROR "gameshell_add_bundle(${name}): \"${package}\" cannot name a Debian package")
  endif()

  # The licence's text: a file the game gives, or one the system has.
  if(B_LICENSE_FILE)
    get_filename_component(license_file "${B_LICENSE_FILE}" ABSOLUTE BASE_DIR ${CMAKE_CURRENT_SOURCE_DIR})
    file(READ "${license_file}" license_text)
    _gameshell_folded(license_text "${license_text}")
  else()
    set(common "")
    foreach(pair IN LISTS _GAMESHELL_COMMON_LICENSES)
      string(REPLACE "=" ";" pair "${pair}")
      list(GET pair 0 spdx)
      list(GET pair 1 file)
      if(B_LICENSE STREQUAL spdx)
        set(common ${file})
      endif()
    endforeach()
    if(NOT common)
      message(FATAL_ERROR "gameshell_add_bundle(${name}): LICENSE ${B_LICENSE} needs LICENSE_FILE with its text "
        "(only these are on every Debian system: ${_GAMESHELL_COMMON_LICENSES})")
    endif()
    set(license_text "\n On Debian systems, the full text of this licence is in\n /usr/share/common-licenses/${common}.")
  endif()

  # Dates come from SOURCE_DATE_EPOCH when it is set, so two builds agree.
  string(TIMESTAMP changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
  string(TIMESTAMP release_date "%Y-%m-%d" UTC)
  string(TIMESTAMP year "%Y" UTC)

  set(out ${CMAKE_CURRENT_BINARY_DIR}/${name}.package)
  file(MAKE_DIRECTORY ${out})
  set(command_target "../lib/games/${identifier}/${name}.app/Contents/MacOS/${name}")

  # --- desktop entry (the launch form that hands documents to a running copy)
  string(REPLACE "\\" "\\\\" entry_comment "${B_SUMMARY}")
  set(entry "[Desktop Entry]\nType=Application\nVersion=1.4\nName=${name}\nComment=${entry_comment}\n")
  string(APPEND entry "Exec=${package} -psn_0_0 %f\nTryExec=${package}\nTerminal=false\nCategories=Game;\n")
  if(icon_name)
    string(APPEND entry "Icon=${identifier}\n")
  endif()
  if(mime_types)
    list(JOIN mime_types ";" joined)
    string(APPEND entry "MimeType=${joined};\n")
  endif()
  file(WRITE ${out}/${identifier}.desktop "${entry}")

  # --- AppStream
  _gameshell_xml_escape(x_name "${name}")
  _gameshell_xml_escape(x_summary "${B_SUMMARY}")
  _gameshell_xml_escape(x_vendor "${B_VENDOR}")
  _gameshell_xml_escape(x_homepage "${B_HOMEPAGE}")
  _gameshell_xml_escape(x_license "${B_LICENSE}")
  _gameshell_xml_escape(x_description "${B_DESCRIPTION}")
  string(STRIP "${x_description}" x_description)
  string(REGEX REPLACE "\n[ \t]*\n[ \t\n]*" "</p>\n    <p>" x_description "${x_description}")
  string(REPLACE "\n" " " x_description "${x_description}")
  string(REPLACE "</p> " "</p>\n" x_description "${x_description}")
  set(MI_ID ${identifier})
  set(MI_PACKAGE ${package})
  set(MI_DATE ${release_date})
  set(MI_VERSION ${B_VERSION})
  configure_file(${_GAMESHELL_PACKAGE_DIR}/packaging/metainfo.xml.in ${out}/${identifier}.metainfo.xml @ONLY)

  # --- copyright and changelog
  _gameshell_folded(long_description "${B_DESCRIPTION}")
  file(WRITE ${out}/copyright
    "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
    "Upstream-Name: ${name}\n"
    "Upstream-Contact: ${B_CONTACT}\n"
    "Source: ${B_HOMEPAGE}\n\n"
    "Files: *\n"
    "Copyright: ${year} ${B_VENDOR}\n"
    "License: ${B_LICENSE}${license_text}\n")
  file(WRITE ${out}/changelog
    "${package} (${B_VERSION}) unstable; urgency=medium\n\n"
    "  * ${name} ${B_VERSION}.\n\n"
    " -- ${B_CONTACT}  ${changelog_date}\n")
  _gameshell_gzip(${out}/changelog ${out}/changelog.gz)

  # --- manual page
  string(TOUPPER "${package}" upper)
  _gameshell_roff(r_summary "${B_SUMMARY}")
  _gameshell_roff(r_description "${B_DESCRIPTION}")
  string(REGEX REPLACE "\n[ \t]*\n[ \t\n]*" "\n.PP\n" r_description "${r_description}")
  _gameshell_roff(r_package "${package}")
  _gameshell_roff(r_vendor "${B_VENDOR}")
  _gameshell_roff(r_homepage "${B_HOMEPAGE}")
  file(WRITE ${out}/${package}.6
    ".TH ${upper} 6 \"${release_date}\" \"${B_VERSION}\" \"${r_vendor}\"\n"
    ".SH NAME\n${r_package} \\- ${r_summary}\n"
    ".SH SYNOPSIS\n.B ${r_package}\n.RI [ document ]\n.br\n.B ${r_package}\n.B \\-Uninstall\n"
    ".SH DESCRIPTION\n${r_description}\n"
    ".PP\nA document given on the command line, or opened while the game runs, is handed to the "
    "copy of the game already running for the same user.\n"
    ".SH OPTIONS\n.TP\n.B \\-Uninstall\nRemoves what the game keeps for the user who runs it. "
    "The game itself is removed with the system's package manager.\n"
    ".SH FILES\n.TP\n.I ~/Library/Application Support/\nThe game's data, its log among them.\n"
    ".SH SEE ALSO\n${r_homepage}\n")
  _gameshell_gzip(${out}/${package}.6 ${out}/${package}.6.gz)

  file(CREATE_LINK ${command_target} ${out}/${package} SYMBOLIC)

  # --- install rules, one component per package, which only cpack installs
  set(deb ${name}_deb)
  set(archive ${name}_archive)
  install(DIRECTORY "${bundle}" DESTINATION lib/games/${identifier} USE_SOURCE_PERMISSIONS COMPONENT ${deb} EXCLUDE_FROM_ALL)
  install(FILES ${out}/${package} DESTINATION games COMPONENT ${deb} EXCLUDE_FROM_ALL)
  install(FILES ${out}/${identifier}.desktop DESTINATION share/applications COMPONENT ${deb} EXCLUDE_FROM_ALL)
  install(FILES ${out}/${identifier}.metainfo.xml DESTINATION share/metainfo COMPONENT ${deb} EXCLUDE_FROM_ALL)
  install(FILES ${out}/${package}.6.gz DESTINATION share/man/man6 COMPONENT ${deb} EXCLUDE_FROM_ALL)
  install(FILES ${out}/copyright ${out}/changelog.gz DESTINATION share/doc/${package} COMPONENT ${deb} EXCLUDE_FROM_ALL)
  install(CODE "set(_gs_bundle \"lib/games/${identifier}/${name}.app\")
    set(_gs_name \"${name}\")
    set(_gs_identifier \"${identifier}\")
    set(_gs_icon \"${icon_name}\")
    set(_gs_strip \"${CMAKE_STRIP}\")
    include(\"${_GAMESHELL_PACKAGE_DIR}/packaging/InstallPackaged.cmake\")"
    COMPONENT ${deb} EXCLUDE_FROM_ALL)

  install(DIRECTORY "${bundle}" DESTINATION . USE_SOURCE_PERMISSIONS COMPONENT ${archive} EXCLUDE_FROM_ALL)
  install(PROGRAMS $<TARGET_FILE:GameShell::DesktopTool> DESTINATION . COMPONENT ${archive} EXCLUDE_FROM_ALL)
  install(CODE "set(_gs_bundle \"${name}.app\")
    set(_gs_name \"${name}\")
    set(_gs_icon \"\")
    set(_gs_strip \"${CMAKE_STRIP}\")
    include(\"${_GAMESHELL_PACKAGE_DIR}/packaging/InstallPackaged.cmake\")"
    COMPONENT ${archive} EXCLUDE_FROM_ALL)

  # --- CPack: one configuration, each generator picks its component
  if(EXISTS ${CMAKE_CURRENT_BINARY_DIR}/CPackConfig.cmake)
    file(READ ${CMAKE_CURRENT_BINARY_DIR}/CPackConfig.cmake existing)
    if(NOT existing MATCHES "# gameshell_add_bundle\\(${name}\\)")
      message(FATAL_ERROR "gameshell_add_bundle(${name}): ${CMAKE_CURRENT_BINARY_DIR} already has a CPack "
        "configuration; package one game per folder, and leave include(CPack) out")
    endif()
  endif()
  execute_process(COMMAND dpkg --print-architecture OUTPUT_VARIABLE deb_arch OUTPUT_STRIP_TRAILING_WHITESPACE
    RESULT_VARIABLE failed)
  if(failed)
    set(deb_arch "")
  endif()
  set(CP_NAME ${name})
  set(CP_PACKAGE ${package})
  set(CP_VERSION ${B_VERSION})
  set(CP_VENDOR ${B_VENDOR})
  set(CP_SUMMARY ${B_SUMMARY})
  _gameshell_filled(CP_DESCRIPTION "${B_DESCRIPTION}")
  set(CP_HOMEPAGE ${B_HOMEPAGE})
  set(CP_CONTACT ${B_CONTACT})
  set(CP_ARCH ${deb_arch})
  set(CP_PROCESSOR ${CMAKE_SYSTEM_PROCESSOR})
  set(CP_DEB_COMPONENT ${deb})
  set(CP_ARCHIVE_COMPONENT ${archive})
  set(CP_BUILD_DIR ${CMAKE_BINARY_DIR})
  set(CP_INSTALL_SCRIPT ${_GAMESHELL_PACKAGE_DIR}/packaging/CPackInstall.cmake)
  set(CP_OUTPUT ${CMAKE_CURRENT_BINARY_DIR})
  set(CP_OPTIONS ${CMAKE_CURRENT_BINARY_DIR}/${name}.package/CPackOptions.cmake)
  configure_file(${_GAMESHELL_PACKAGE_DIR}/packaging/CPackConfig.cmake.in ${CMAKE_CURRENT_BINARY_DIR}/CPackConfig.cmake @ONLY)
  configure_file(${_GAMESHELL_PACKAGE_DIR}/packaging/CPackOptions.cmake.in ${CP_OPTIONS} @ONLY)

  add_custom_target(${name}_package
    COMMAND ${CMAKE_CPACK_COMMAND} --config ${CMAKE_CURRENT_BINARY_DIR}/CPackConfig.cmake
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    DEPENDS ${name}_bundle
    COMMENT "Packaging ${name}"
    VERBATIM)
endfunction()
