# Included by the first install rule (cmake/install.cmake): writes to
# BAGHAUL_FOLDERS_FILE every folder that the install is about to make, that
# is each of BAGHAUL_INSTALL_DIRS (relative to the prefix) and each of their
# parents, the prefix and above it included, that does not exist yet. The
# folders a previous install from the same build made and that are still
# there stay on the list. cmake/uninstall.cmake removes the listed folders
# that are empty once the files are gone.
if(NOT "$ENV{DESTDIR}" STREQUAL "")
  return()
endif()
set(made "")
if(EXISTS "${BAGHAUL_FOLDERS_FILE}")
  file(STRINGS "${BAGHAUL_FOLDERS_FILE}" earlier)
  foreach(dir IN LISTS earlier)
    if(IS_DIRECTORY "${dir}")
      list(APPEND made "${dir}")
    endif()
  endforeach()
endif()
foreach(relative IN LISTS BAGHAUL_INSTALL_DIRS)
  set(dir "${CMAKE_INSTALL_PREFIX}/${relative}")
  while(NOT EXISTS "${dir}")
    list(APPEND made "${dir}")
    get_filename_component(dir "${dir}" DIRECTORY)
  endwhile()
endforeach()
list(REMOVE_DUPLICATES made)
list(JOIN made "\n" text)
file(WRITE "${BAGHAUL_FOLDERS_FILE}" "${text}\n")
