# Run by CPack after it made the Debian package (CPACK_POST_BUILD_SCRIPTS,
# cmake/debian-package.cmake): writes the Built-Using field, which CPack
# does not know, into each package's control file. The package is unpacked
# with dpkg-deb -R and built again with dpkg-deb -b, which keeps the files,
# their order and modes, owns them by root and dates them no later than
# SOURCE_DATE_EPOCH, so a release stays the same bytes.
if(NOT CPACK_GONGWISE_BUILT_USING)
  return()
endif()
foreach(package IN LISTS CPACK_PACKAGE_FILES)
  if(NOT package MATCHES "\\.deb$")
    continue()
  endif()
  set(tree "${package}.tree")
  file(REMOVE_RECURSE "${tree}")
  execute_process(COMMAND dpkg-deb -R "${package}" "${tree}" COMMAND_ERROR_IS_FATAL ANY)
  file(READ "${tree}/DEBIAN/control" control)
  if(NOT control MATCHES "\nBuilt-Using:")
    string(REGEX REPLACE "\n(Version: [^\n]*\n)" "\n\\1Built-Using: ${CPACK_GONGWISE_BUILT_USING}\n"
           control "${control}")
    file(WRITE "${tree}/DEBIAN/control" "${control}")
  endif()
  execute_process(COMMAND dpkg-deb --root-owner-group -Zgzip -z9 -b "${tree}" "${package}"
                  OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
  file(REMOVE_RECURSE "${tree}")
endforeach()
