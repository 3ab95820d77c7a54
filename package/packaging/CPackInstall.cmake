# Run by cpack in place of its own installation of the build folder, which
# would first build everything there: installs the component of the package
# being made (GAMESHELL_CPACK_COMPONENT) from the game's build folder
# (GAMESHELL_CPACK_BUILD_DIR) as it stands, under the package's prefix.
set(CMAKE_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}${CPACK_PACKAGING_INSTALL_PREFIX}")
set(CMAKE_INSTALL_COMPONENT "${GAMESHELL_CPACK_COMPONENT}")
include("${GAMESHELL_CPACK_BUILD_DIR}/cmake_install.cmake")
