# The Debian package's own files, for a build for Linux: the manual page for
# Linux compressed, the README (compressed) with its links to the package's files, the
# machine-readable copyright file (from LICENSE), the changelog (from
# NEWS.md), all made by scripts/debian-docs, and the
# lintian override that gives the reason for the static program. Included
# from CMakeLists.txt after the CPACK_ settings it reads.

set(debian_docs ${CMAKE_CURRENT_BINARY_DIR}/debian-docs)
add_custom_command(
  OUTPUT ${debian_docs}/copyright ${debian_docs}/changelog.gz ${debian_docs}/gongwise.1.gz
         ${debian_docs}/README.md.gz
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/scripts/debian-docs ${debian_docs}
          ${CPACK_PACKAGE_CONTACT} ${PROJECT_VERSION}
  DEPENDS scripts/debian-docs scripts/host-manual scripts/readme-for NEWS.md LICENSE README.md
          man/gongwise.1
  COMMENT "Making the package's copyright, changelog.gz and gongwise.1.gz"
  VERBATIM)
add_custom_target(debian_docs ALL
  DEPENDS ${debian_docs}/copyright ${debian_docs}/changelog.gz ${debian_docs}/gongwise.1.gz
          ${debian_docs}/README.md.gz)
# The program's target makes them too, so that `cmake --install` works after
# building the program alone (`make demo`, `make program`).
add_dependencies(gongwise debian_docs)

# A stripped install (the package's) drops the compilers' notes in
# .comment too, which strip keeps by default.
if(CMAKE_STRIP)
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment
        \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/gongwise\"
        COMMAND_ERROR_IS_FATAL ANY)
    endif()")
endif()
install(FILES ${debian_docs}/gongwise.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${debian_docs}/copyright ${debian_docs}/changelog.gz ${debian_docs}/README.md.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
if(GONGWISE_STATIC)
  install(FILES packaging/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
          RENAME gongwise)
endif()

# The package's architecture is the target's, not the build machine's, so
# that the cross builds for ARM and i386 make arm64, armhf and i386 packages.
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(aarch64|arm64)$")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE arm64)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^arm")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE armhf)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE amd64)
elseif(CMAKE_SYSTEM_PROCESSOR MATCHES "^i[3-6]86$")
  set(CPACK_DEBIAN_PACKAGE_ARCHITECTURE i386)
endif()
