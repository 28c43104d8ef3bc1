# What `cmake --install` (and `make install`, `make deb`) lays under the prefix:
#
#   bin/                       BAGHAUL and baghaul-setup, the two commands a sysop runs,
#                              and baghaul-bridge, BAGHAUL's host side for a DOS emulator
#   libexec/baghaul/           the command interpreter and the four archivers, which
#                              BAGHAUL starts through COMSPEC and PATH, and BAGHAUL.COM
#   libexec/baghaul/floppy/    the files of the product's distribution floppy:
#                              INSTALL.EXE, UPDATE.EXE and README.TXT
#   lib/systemd/user/          baghaul.service and baghaul.timer, an alternative to
#                              cron (enabled by nobody but the sysop)
#   share/man/man1, man7       the manual pages
#   share/doc/baghaul/         README.md and copyright
#
# The interpreter and the archivers stay off the system's PATH: `command` is
# the name of a POSIX utility and pkzip/pkunzip are names other packages
# may use. The two installers are programs for a DOS machine's floppy drive,
# not for the host: a program called install on the host's PATH would shadow
# the system's own install(1). On the floppy they carry DOS names; the
# command interpreter runs a .EXE found on a drive as a host program.
include(GNUInstallDirs)

set(BAGHAUL_TOOLS_DIR ${CMAKE_INSTALL_LIBEXECDIR}/baghaul)
set(BAGHAUL_FLOPPY_DIR ${BAGHAUL_TOOLS_DIR}/floppy)

install(TARGETS BAGHAUL RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(PROGRAMS ${PROJECT_SOURCE_DIR}/tools/setup/baghaul-setup
        DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS command RUNTIME DESTINATION ${BAGHAUL_TOOLS_DIR})
# The four archivers are the command program under their own names: copies
# of it, which it knows as itself by its build identity.
foreach(program pkzip pkunzip pkarc pkxarc)
  install(PROGRAMS $<TARGET_FILE:command> DESTINATION ${BAGHAUL_TOOLS_DIR} RENAME ${program})
endforeach()

# The bridge into a DOS emulator: its host side beside BAGHAUL, and the DOS
# program BAGHAUL.COM, which baghaul-setup --dosbox copies onto drive C:.
install(TARGETS baghaul-bridge RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/BAGHAUL.COM DESTINATION ${BAGHAUL_TOOLS_DIR})

install(PROGRAMS $<TARGET_FILE:install_program> DESTINATION ${BAGHAUL_FLOPPY_DIR}
        RENAME INSTALL.EXE)
install(PROGRAMS $<TARGET_FILE:update> DESTINATION ${BAGHAUL_FLOPPY_DIR} RENAME UPDATE.EXE)
install(FILES ${PROJECT_SOURCE_DIR}/tools/setup/floppy/README.TXT
        DESTINATION ${BAGHAUL_FLOPPY_DIR})

# The installers' pages carry the product's name, so that they do not take
# the place of install(1) either.
set(baghaul_man1 BAGHAUL command pkzip pkunzip pkarc pkxarc baghaul-setup korvane-install
    korvane-update)
list(APPEND baghaul_man1 baghaul-bridge)
list(TRANSFORM baghaul_man1 PREPEND ${PROJECT_SOURCE_DIR}/man/)
list(TRANSFORM baghaul_man1 APPEND .1)
install(FILES ${baghaul_man1} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/man/baghaul-machine.7 DESTINATION ${CMAKE_INSTALL_MANDIR}/man7)

# The timer's service runs the installed BAGHAUL with the environment that
# baghaul-setup prints for it. Its path is known only when installing (the
# prefix of `cmake --install --prefix`), so the unit is made then.
install(CODE "
  set(BAGHAUL_FULL_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  configure_file(\"${PROJECT_SOURCE_DIR}/packaging/baghaul.service.in\"
                 \"${PROJECT_BINARY_DIR}/packaging/baghaul.service\" @ONLY)
")
install(FILES ${PROJECT_BINARY_DIR}/packaging/baghaul.service
              ${PROJECT_SOURCE_DIR}/packaging/baghaul.timer
        DESTINATION lib/systemd/user)

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/packaging/copyright
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/baghaul)

# `make uninstall`: removes what the last install put in place.
add_custom_target(uninstall
                  COMMAND ${CMAKE_COMMAND} -P ${PROJECT_SOURCE_DIR}/cmake/uninstall.cmake
                          ${PROJECT_BINARY_DIR}/install_manifest.txt
                  COMMENT "Removing what the last install put in place")
