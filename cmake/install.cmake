# What `cmake --install` (and `make install`, `make deb`) lays under the prefix:
#
#   bin/                       BAGHAUL and baghaul-setup, the two commands a sysop runs,
#                              and baghaul-bridge, BAGHAUL's host side for a DOS emulator
#   libexec/baghaul/           the command interpreter and the four archivers (links
#                              to it), which BAGHAUL starts through COMSPEC and PATH,
#                              and BAGHAUL.COM
#   libexec/baghaul/floppy/    the product's installers for its distribution floppy:
#                              INSTALL.EXE and UPDATE.EXE
#   lib/systemd/user/          the systemd user units baghaul@.service, .timer and
#   (share/systemd/user/)      .path, and baghaul-settle@.service: an alternative to
#                              cron, one instance per machine, enabled by nobody but
#                              the sysop (share/ under any prefix but /usr)
#   share/man/man1, man7       the manual pages
#   share/doc/baghaul/         README.md, README.floppy (laying the floppy on drive
#                              A:) and copyright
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
set(BAGHAUL_DOC_DIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/baghaul)

# First of all, the folders this install is about to make are noted beside
# the install manifest, so that `make uninstall` removes them again and
# only them (cmake/install_folders.cmake). Not for a staged install (DESTDIR,
# CPack), which nothing uninstalls.
install(CODE "
  if(CMAKE_INSTALL_PREFIX STREQUAL /usr)
    set(BAGHAUL_UNIT_DIR lib/systemd/user)
  else()
    set(BAGHAUL_UNIT_DIR share/systemd/user)
  endif()
  set(BAGHAUL_INSTALL_DIRS ${CMAKE_INSTALL_BINDIR} ${BAGHAUL_FLOPPY_DIR}
      ${CMAKE_INSTALL_MANDIR}/man1 ${CMAKE_INSTALL_MANDIR}/man7 \${BAGHAUL_UNIT_DIR} ${BAGHAUL_DOC_DIR})
  set(BAGHAUL_FOLDERS_FILE \"${PROJECT_BINARY_DIR}/install_folders.txt\")
  include(\"${PROJECT_SOURCE_DIR}/cmake/install_folders.cmake\")
")

install(TARGETS BAGHAUL RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(PROGRAMS ${PROJECT_SOURCE_DIR}/tools/setup/baghaul-setup
        DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS command RUNTIME DESTINATION ${BAGHAUL_TOOLS_DIR})
# The four archivers are the command program under their own names, by
# which it knows what to be: links to its one file, made in the build
# folder and installed as links.
file(MAKE_DIRECTORY ${PROJECT_BINARY_DIR}/archiver-links)
foreach(program pkzip pkunzip pkarc pkxarc)
  file(CREATE_LINK command ${PROJECT_BINARY_DIR}/archiver-links/${program} SYMBOLIC)
  install(FILES ${PROJECT_BINARY_DIR}/archiver-links/${program} DESTINATION ${BAGHAUL_TOOLS_DIR})
endforeach()

# The bridge into a DOS emulator: its host side beside BAGHAUL, and the DOS
# program BAGHAUL.COM, which baghaul-setup --dosbox copies onto drive C:.
install(TARGETS baghaul-bridge RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/BAGHAUL.COM DESTINATION ${BAGHAUL_TOOLS_DIR})

install(PROGRAMS $<TARGET_FILE:install_program> DESTINATION ${BAGHAUL_FLOPPY_DIR}
        RENAME INSTALL.EXE)
install(PROGRAMS $<TARGET_FILE:update> DESTINATION ${BAGHAUL_FLOPPY_DIR} RENAME UPDATE.EXE)
# Installed under names of their own, the installers are no targets that
# `cmake --install --strip` strips by itself.
install(CODE "
  if(CMAKE_INSTALL_DO_STRIP)
    foreach(program INSTALL.EXE UPDATE.EXE)
      execute_process(COMMAND \"${CMAKE_STRIP}\"
                      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${BAGHAUL_FLOPPY_DIR}/\${program}\"
                      RESULT_VARIABLE status)
      if(NOT status EQUAL 0)
        message(FATAL_ERROR \"strip \${program} failed\")
      endif()
    endforeach()
  endif()
")

# The installers' pages carry the product's name, so that they do not take
# the place of install(1) either.
set(baghaul_man1 BAGHAUL command pkzip pkunzip pkarc pkxarc baghaul-setup korvane-install
    korvane-update)
list(APPEND baghaul_man1 baghaul-bridge)
list(TRANSFORM baghaul_man1 PREPEND ${PROJECT_SOURCE_DIR}/man/)
list(TRANSFORM baghaul_man1 APPEND .1)
install(FILES ${baghaul_man1} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/man/baghaul-machine.7 DESTINATION ${CMAKE_INSTALL_MANDIR}/man7)

# The systemd user units, templates with one instance per machine: the
# service runs the installed BAGHAUL, whose path is known only when
# installing (the prefix of `cmake --install --prefix`), so it is made then.
# They go where systemd looks for a user's units: lib/systemd/user under
# /usr, as Debian has it, share/systemd/user under any other prefix
# (~/.local/share/systemd/user for `make install PREFIX=$HOME/.local`).
install(CODE "
  set(BAGHAUL_FULL_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  configure_file(\"${PROJECT_SOURCE_DIR}/packaging/baghaul@.service.in\"
                 \"${PROJECT_BINARY_DIR}/packaging/baghaul@.service\" @ONLY)
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/\${BAGHAUL_UNIT_DIR}\" TYPE FILE FILES
       \"${PROJECT_BINARY_DIR}/packaging/baghaul@.service\"
       \"${PROJECT_SOURCE_DIR}/packaging/baghaul@.timer\"
       \"${PROJECT_SOURCE_DIR}/packaging/baghaul@.path\"
       \"${PROJECT_SOURCE_DIR}/packaging/baghaul-settle@.service\")
")

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/packaging/copyright
              ${PROJECT_SOURCE_DIR}/tools/setup/floppy/README.floppy
        DESTINATION ${BAGHAUL_DOC_DIR})

# `make uninstall`: removes what the last install put in place.
add_custom_target(uninstall
                  COMMAND ${CMAKE_COMMAND} -P ${PROJECT_SOURCE_DIR}/cmake/uninstall.cmake
                          ${PROJECT_BINARY_DIR}/install_manifest.txt
                  COMMENT "Removing what the last install put in place")
