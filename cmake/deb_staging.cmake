# Run by CPack on the staged tree before it makes the Debian package. The
# programs CPack's stripping misses are stripped as Debian strips them:
# BAGHAUL and baghaul-bridge (their .comment sections stay otherwise) and
# the ones installed under other names (the archivers, copies of the
# interpreter, and the floppy's installers). The manual pages and the changelog are compressed
# with gzip -9n (no name, no time, so the package is the same on every
# build), as Debian's policy has them.
file(GLOB_RECURSE staged_pages "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/man/man[1-9]/*.[1-9]")
foreach(page IN LISTS staged_pages)
  execute_process(COMMAND gzip -9nf "${page}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip ${page} failed")
  endif()
endforeach()
file(GLOB_RECURSE staged_programs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/libexec/baghaul/*"
     "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/bin/BAGHAUL"
     "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/bin/baghaul-bridge")
# BAGHAUL.COM, a DOS program, is no host program.
list(FILTER staged_programs EXCLUDE REGEX "[.]COM$")
foreach(program IN LISTS staged_programs)
  # The archivers are links to the interpreter, which is stripped itself.
  if(IS_SYMLINK "${program}")
    continue()
  endif()
  execute_process(COMMAND "${CPACK_BAGHAUL_STRIP}" --remove-section=.comment
                          --remove-section=.note --strip-unneeded "${program}"
                  RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "strip ${program} failed")
  endif()
endforeach()
file(GLOB docdirs "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/share/doc/baghaul"
     "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/share/doc/baghaul")
foreach(docdir IN LISTS docdirs)
  file(WRITE "${docdir}/changelog"
       "baghaul (1.20) unstable; urgency=medium\n\n"
       "  * Packaged with CPack: BAGHAUL and baghaul-setup on the PATH, the\n"
       "    interpreter, the archivers and the floppy installers in\n"
       "    /usr/libexec/baghaul, systemd user units.\n\n"
       " -- ${CPACK_PACKAGE_CONTACT}  Thu, 24 Dec 2026 12:00:00 +0000\n")
  execute_process(COMMAND gzip -9nf "${docdir}/changelog")
endforeach()
foreach(docdir IN LISTS docdirs)
  get_filename_component(share "${docdir}" DIRECTORY)
  get_filename_component(share "${share}" DIRECTORY)
  file(MAKE_DIRECTORY "${share}/lintian/overrides")
  file(COPY_FILE "${CPACK_BAGHAUL_LINTIAN_OVERRIDES}" "${share}/lintian/overrides/baghaul")
endforeach()
if(NOT docdirs)
  message(FATAL_ERROR "no share/doc/baghaul under ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
