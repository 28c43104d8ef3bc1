# cmake -P uninstall.cmake MANIFEST: removes every file that MANIFEST (the
# install_manifest.txt of the last `cmake --install`) lists, then the
# folders of this package's own ("baghaul" in their path) and the folders
# that the install made (install_folders.txt beside MANIFEST, written by
# cmake/install_folders.cmake) that are left empty. Folders that were there
# before (bin, share/man/man1, ...) stay. Last, MANIFEST and the folder list
# go, so that a second uninstall finds nothing to do.
set(manifest ${CMAKE_ARGV3})
if(NOT EXISTS "${manifest}")
  message(FATAL_ERROR "${manifest} is missing: nothing was installed from this build folder")
endif()
file(STRINGS "${manifest}" installed)
set(own_dirs "")
foreach(file IN LISTS installed)
  if(IS_SYMLINK "${file}" OR EXISTS "${file}")
    message(STATUS "Removing ${file}")
    file(REMOVE "${file}")
  endif()
  get_filename_component(dir "${file}" DIRECTORY)
  while(dir MATCHES "/baghaul(/|$)")
    list(APPEND own_dirs "${dir}")
    get_filename_component(dir "${dir}" DIRECTORY)
  endwhile()
endforeach()
get_filename_component(manifest_dir "${manifest}" DIRECTORY)
set(folders_file "${manifest_dir}/install_folders.txt")
if(EXISTS "${folders_file}")
  file(STRINGS "${folders_file}" made_dirs)
  list(APPEND own_dirs ${made_dirs})
endif()
list(REMOVE_DUPLICATES own_dirs)
# Deepest first, so a folder's subfolders are gone before it is tried.
list(SORT own_dirs ORDER DESCENDING)
foreach(dir IN LISTS own_dirs)
  file(GLOB left "${dir}/*" "${dir}/.*")
  if(IS_DIRECTORY "${dir}" AND NOT left)
    message(STATUS "Removing ${dir}")
    file(REMOVE_RECURSE "${dir}")
  endif()
endforeach()
file(REMOVE "${manifest}" "${folders_file}")
