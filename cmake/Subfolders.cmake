# gameshell_add_subfolders(): adds every direct subfolder of the current
# source folder that has a CMakeLists.txt, so that an area gains a component
# by adding a folder, without editing a shared list.
function(gameshell_add_subfolders)
  file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child ${children})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()
