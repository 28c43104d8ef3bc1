# The Debian package, made by CPack from the install rules (`make deb`):
#
#   cpack --config build/CPackConfig.cmake -B build      -> build/baghaul_1.20_<arch>.deb
#
# Installed under /usr, binaries stripped, the manual pages and the
# changelog compressed as Debian wants them (cmake/deb_staging.cmake does that
# in the staged tree), the systemd user units left for the sysop to enable.
# Its dependencies are found by dpkg-shlibdeps from the binaries themselves
# (the C library and zlib; the C++ runtime is linked in). `make deb` builds
# it in a build folder of its own with BAGHAUL_STATIC=OFF: Debian wants no
# statically linked programs and no copy of zlib inside them.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME baghaul)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "The BAGHAUL authors")
# The maintainer is whoever builds the package, named as Debian's tools
# name them: DEBFULLNAME and DEBEMAIL, or BAGHAUL_MAINTAINER="Name <address>"
# given to CMake. Without either the package is built all the same, under
# the project's placeholder address, and CMake says so.
set(BAGHAUL_MAINTAINER "" CACHE STRING "The Debian package's maintainer: Name <address>")
if(BAGHAUL_MAINTAINER STREQUAL "" AND DEFINED ENV{DEBEMAIL} AND NOT "$ENV{DEBEMAIL}" STREQUAL "")
  if(DEFINED ENV{DEBFULLNAME} AND NOT "$ENV{DEBFULLNAME}" STREQUAL "")
    set(BAGHAUL_MAINTAINER "$ENV{DEBFULLNAME} <$ENV{DEBEMAIL}>")
  elseif("$ENV{DEBEMAIL}" MATCHES "<")
    set(BAGHAUL_MAINTAINER "$ENV{DEBEMAIL}")
  endif()
endif()
if(BAGHAUL_MAINTAINER STREQUAL "")
  set(CPACK_PACKAGE_CONTACT "The BAGHAUL authors <baghaul@example.org>")
  message(STATUS "The Debian package's maintainer is a placeholder: set DEBFULLNAME and "
                 "DEBEMAIL, or -DBAGHAUL_MAINTAINER=\"Name <address>\"")
else()
  set(CPACK_PACKAGE_CONTACT "${BAGHAUL_MAINTAINER}")
endif()
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "mail bag router for a bulletin-board host, on a small DOS machine")
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "BAGHAUL finds the mail bags (ZIP and ARC archives) in a bulletin-board\n\
host's outbound folder that changed since its last run, unpacks each group\n\
bag and its interior bags, adds this node's entry to every message's route\n\
line and packs the messages back. It runs on a small DOS machine laid out in\n\
a host folder (baghaul-setup makes one), with its own command interpreter\n\
and archivers, which it starts exactly as it would on DOS.\n\
.\n\
The package also holds the installers of the card-inventory product for\n\
the machine's floppy drive, and a systemd user timer that can run the\n\
router in place of cron.")
set(CPACK_DEBIAN_PACKAGE_SECTION mail)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_SET_DESTDIR OFF)
set(CPACK_PACKAGE_FILE_NAME baghaul)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR})
set(CPACK_OUTPUT_FILE_PREFIX ${PROJECT_BINARY_DIR})
# The floppy's installers are installed under names of their own, which
# CPack's stripping (of installed targets) does not reach: the staging
# script strips them with this, and BAGHAUL's .comment section. The build
# identity the interpreter knows itself by stays.
set(CPACK_BAGHAUL_STRIP ${CMAKE_STRIP})
# lintian's notes on the package that are no faults, each with why.
set(CPACK_BAGHAUL_LINTIAN_OVERRIDES ${PROJECT_SOURCE_DIR}/packaging/lintian-overrides)
set(CPACK_PRE_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/deb_staging.cmake)
# The tests' own install rules (GoogleTest's, when it is built from source)
# stay out of the package.
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};${PROJECT_NAME};ALL;/")
include(CPack)
