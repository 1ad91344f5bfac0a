# The Debian package's own files, for a build for Linux: the manual page for
# Linux compressed, the README (compressed) with its links to the package's files, the
# machine-readable copyright file (from LICENSE), the changelog (from
# NEWS.md), all made by scripts/debian-docs, and the
# lintian override that gives the reason for the static program. Included
# from CMakeLists.txt after the CPACK_ settings it reads.

set(debian_docs ${CMAKE_CURRENT_BINARY_DIR}/debian-docs)
add_custom_command(
  OUTPUT ${debian_docs}/copyright ${debian_docs}/changelog.gz ${debian_docs}/gongwise.1
         ${debian_docs}/README.md.gz ${debian_docs}/call-sites.md.gz
  COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/scripts/debian-docs ${debian_docs}
          ${CPACK_PACKAGE_CONTACT} ${gongwise_version}
  DEPENDS scripts/debian-docs scripts/host-manual scripts/readme-for NEWS.md LICENSE README.md
          packaging/gcc-runtime-library-exception-3.1.txt
          man/gongwise.1 docs/call-sites.md ${CMAKE_CURRENT_BINARY_DIR}/gongwise-version.txt
  COMMENT "Making the package's copyright, changelog.gz, README.md.gz and manual page"
  VERBATIM)
add_custom_target(debian_docs ALL
  DEPENDS ${debian_docs}/copyright ${debian_docs}/changelog.gz ${debian_docs}/gongwise.1
          ${debian_docs}/README.md.gz ${debian_docs}/call-sites.md.gz)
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
# The manual page names the program, its documents and its units where this
# install puts them, as the service does: the prefix is known only when the
# install runs (/usr for the package, /usr/local or --prefix for cmake
# --install). Compressed as Debian keeps manual pages, gzip -9n.
install(CODE "
  file(READ \"${debian_docs}/gongwise.1\" page)
  string(REPLACE \"/usr/share/doc/gongwise\" \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DOCDIR}\"
         page \"\${page}\")
  string(REPLACE \"/usr/bin/gongwise\" \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/gongwise\"
         page \"\${page}\")
  string(REPLACE \"/usr/lib/systemd/system/\" \"\${CMAKE_INSTALL_PREFIX}/lib/systemd/system/\"
         page \"\${page}\")
  file(WRITE \"${CMAKE_CURRENT_BINARY_DIR}/installed/gongwise.1\" \"\${page}\")
  execute_process(COMMAND gzip -9n -c \"${CMAKE_CURRENT_BINARY_DIR}/installed/gongwise.1\"
    OUTPUT_FILE \"${CMAKE_CURRENT_BINARY_DIR}/installed/gongwise.1.gz\" COMMAND_ERROR_IS_FATAL ANY)
  file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_MANDIR}/man1\" TYPE FILE
       PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
       FILES \"${CMAKE_CURRENT_BINARY_DIR}/installed/gongwise.1.gz\")")
install(FILES ${debian_docs}/copyright ${debian_docs}/changelog.gz ${debian_docs}/README.md.gz
        DESTINATION ${CMAKE_INSTALL_DOCDIR})
install(FILES ${debian_docs}/call-sites.md.gz DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)
if(GONGWISE_STATIC)
  # lintian reads its overrides under /usr only: the package's, not an
  # install under /usr/local or another prefix.
  install(CODE "
    if(CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
      file(INSTALL DESTINATION \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides\"
           TYPE FILE PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ
           FILES \"${PROJECT_SOURCE_DIR}/packaging/lintian-overrides\" RENAME gongwise)
    endif()")
endif()

# The static program holds parts of the C library, libstdc++ and libgcc:
# Built-Using names their source packages at the versions built in, found
# from the files the compiler links (dpkg-query, on a Debian build machine).
if(GONGWISE_STATIC)
  set(built_using "")
  foreach(library libc.a libstdc++.a libgcc.a libgcc_eh.a)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${library}
                    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
    file(REAL_PATH "${path}" path)
    execute_process(COMMAND dpkg-query -S "${path}" OUTPUT_VARIABLE owner RESULT_VARIABLE status
                    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    if(NOT status EQUAL 0 OR NOT owner MATCHES "^([^:, ]+)")
      set(built_using "")
      break()
    endif()
    execute_process(COMMAND dpkg-query -W "-f=\${source:Package} (= \${source:Version})" ${CMAKE_MATCH_1}
                    OUTPUT_VARIABLE source OUTPUT_STRIP_TRAILING_WHITESPACE)
    list(APPEND built_using "${source}")
  endforeach()
  list(REMOVE_DUPLICATES built_using)
  list(SORT built_using)
  list(JOIN built_using ", " CPACK_GONGWISE_BUILT_USING)
  set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_CURRENT_SOURCE_DIR}/cmake/debian-built-using.cmake)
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
