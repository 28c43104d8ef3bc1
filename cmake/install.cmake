# What `cmake --install` (and `make install`) lays under the prefix:
#
#   bin/                      BAGHAUL, command, the four archivers, baghaul-setup
#   share/man/man1, man7      the manual pages
#   share/baghaul/floppy/     the files of the product's distribution floppy:
#                             INSTALL.EXE, UPDATE.EXE and README.TXT
#
# The two installers are programs for a DOS machine's floppy drive, not for
# the host: a program called install on the host's PATH would shadow the
# system's own install(1). On the floppy they carry DOS names; the command
# interpreter runs a .EXE found on a drive as a host program.
include(GNUInstallDirs)

foreach(program BAGHAUL command)
  if(TARGET ${program})
    install(TARGETS ${program} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  endif()
endforeach()
# The four archivers are the command program under their own names: copies
# of it, which it knows as itself by its build identity.
foreach(program pkzip pkunzip pkarc pkxarc)
  if(TARGET ${program})
    install(PROGRAMS $<TARGET_FILE:command> DESTINATION ${CMAKE_INSTALL_BINDIR} RENAME ${program})
  endif()
endforeach()
install(PROGRAMS ${PROJECT_SOURCE_DIR}/tools/setup/baghaul-setup
        DESTINATION ${CMAKE_INSTALL_BINDIR})

set(BAGHAUL_FLOPPY_DIR ${CMAKE_INSTALL_DATADIR}/baghaul/floppy)
if(TARGET install_program)
  install(PROGRAMS $<TARGET_FILE:install_program> DESTINATION ${BAGHAUL_FLOPPY_DIR}
          RENAME INSTALL.EXE)
endif()
if(TARGET update)
  install(PROGRAMS $<TARGET_FILE:update> DESTINATION ${BAGHAUL_FLOPPY_DIR} RENAME UPDATE.EXE)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/tools/setup/floppy/README.TXT
        DESTINATION ${BAGHAUL_FLOPPY_DIR})

# The installers' pages carry the product's name, so that they do not take
# the place of install(1) either.
set(baghaul_man1 BAGHAUL command pkzip pkunzip pkarc pkxarc baghaul-setup korvane-install
    korvane-update)
list(TRANSFORM baghaul_man1 PREPEND ${PROJECT_SOURCE_DIR}/man/)
list(TRANSFORM baghaul_man1 APPEND .1)
install(FILES ${baghaul_man1} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${PROJECT_SOURCE_DIR}/man/baghaul-machine.7 DESTINATION ${CMAKE_INSTALL_MANDIR}/man7)
