# The Debian package: `cpack -G DEB` in a Release build tree makes
# mirovane_VERSION-1_ARCH.deb with what `cmake --install` installs, the
# programs stripped and the dependencies found by dpkg-shlibdeps.
# scripts/package-deb builds it and checks it with lintian and appstreamcli.

set(MIROVANE_PACKAGE_MAINTAINER "Mirovane developers <mirovane@example.org>"
    CACHE STRING "Maintainer field of the Debian package")

# Installed folders are rwxr-xr-x whatever the umask of the build.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

# The AppStream metadata, the copyright and the Debian changelog (compressed,
# as Debian policy wants it).
configure_file(${CMAKE_CURRENT_LIST_DIR}/io.github.mirovane.mirovane.metainfo.xml
               ${PROJECT_BINARY_DIR}/packaging/io.github.mirovane.mirovane.metainfo.xml @ONLY)
configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.Debian ${PROJECT_BINARY_DIR}/packaging/changelog.Debian @ONLY)
add_custom_command(
  OUTPUT ${PROJECT_BINARY_DIR}/packaging/changelog.Debian.gz
  COMMAND gzip -9nf ${PROJECT_BINARY_DIR}/packaging/changelog.Debian -c > ${PROJECT_BINARY_DIR}/packaging/changelog.Debian.gz
  DEPENDS ${PROJECT_BINARY_DIR}/packaging/changelog.Debian)
add_custom_target(mirovane_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/packaging/changelog.Debian.gz)
install(FILES ${PROJECT_BINARY_DIR}/packaging/io.github.mirovane.mirovane.metainfo.xml DESTINATION share/metainfo)
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright ${PROJECT_BINARY_DIR}/packaging/changelog.Debian.gz
        DESTINATION share/doc/mirovane)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME mirovane)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The Mirovane developers")
set(CPACK_PACKAGE_CONTACT "${MIROVANE_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "batch image processor with a window and a command-line tool")
# The extended description; CPack puts the summary above it.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "Mirovane processes many pictures in one go: every image of a list is
loaded, resized or cropped, turned, given effects, a text caption and a
watermark, encoded with the chosen options and written under a name from
the filename changer. It also renames or copies files without re-encoding
them, zips the originals, prints contact sheets and keeps settings
profiles. mirovane-batch runs the same processing without a window.")
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
include(CPack)
