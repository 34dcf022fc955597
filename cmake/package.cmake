# Install layout, man pages and the Debian package. The man pages carry the
# project version, so they are generated from templates.
if(WIN32)
  return()
endif()
include(GNUInstallDirs)
find_program(VAULTMOTH_GZIP gzip REQUIRED)

set(VAULTMOTH_CONTACT "vaultmoth-cleaner developers <cleaner@example.org>")
set(vaultmoth_doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/vaultmoth-cleaner)

# Debian's documentation files: the changelog of a package built from its own
# sources (a native package) is changelog.gz. The date honours SOURCE_DATE_EPOCH.
string(TIMESTAMP vaultmoth_release_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
string(TIMESTAMP vaultmoth_release_year "%Y" UTC)
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/doc/changelog CONTENT
"vaultmoth-cleaner (${PROJECT_VERSION}) stable; urgency=medium

  * Release ${PROJECT_VERSION}. README.md lists what the programs do.

 -- ${VAULTMOTH_CONTACT}  ${vaultmoth_release_date}
")
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/doc/copyright CONTENT
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: vaultmoth-cleaner
Upstream-Contact: ${VAULTMOTH_CONTACT}

Files: *
Copyright: ${vaultmoth_release_year} vaultmoth-cleaner developers
License: other
 All rights reserved. No licence terms are published with this release;
 ask the contact above before passing it on.
")

# Compressed as Debian wants them (gzip -9, no name or time stamp inside).
set(vaultmoth_gzipped "")
foreach(page vaultmoth-cleaner vaultmoth-keytool)
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/docs/man/${page}.1.in ${CMAKE_BINARY_DIR}/man/${page}.1 @ONLY)
  list(APPEND vaultmoth_gzipped man/${page}.1)
endforeach()
list(APPEND vaultmoth_gzipped doc/changelog)
foreach(file IN LISTS vaultmoth_gzipped)
  add_custom_command(
    OUTPUT ${CMAKE_BINARY_DIR}/${file}.gz
    COMMAND ${VAULTMOTH_GZIP} -9 -n -k -f ${CMAKE_BINARY_DIR}/${file}
    DEPENDS ${CMAKE_BINARY_DIR}/${file}
    VERBATIM)
  list(APPEND vaultmoth_gzipped_outputs ${CMAKE_BINARY_DIR}/${file}.gz)
endforeach()
add_custom_target(vaultmoth_compressed_docs ALL DEPENDS ${vaultmoth_gzipped_outputs})

install(FILES ${CMAKE_BINARY_DIR}/man/vaultmoth-cleaner.1.gz ${CMAKE_BINARY_DIR}/man/vaultmoth-keytool.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/README.md ${CMAKE_BINARY_DIR}/doc/changelog.gz
              ${CMAKE_BINARY_DIR}/doc/copyright
        DESTINATION ${vaultmoth_doc_dir})
# The key list, for the key tool's "keyfile" and "encrypt" commands.
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/data/keys.txt DESTINATION ${CMAKE_INSTALL_DATADIR}/vaultmoth-cleaner)
# Only the package carries lintian's notes (a component of its own that a
# plain install leaves out): the key list is data, not documentation.
file(CONFIGURE OUTPUT ${CMAKE_BINARY_DIR}/lintian/vaultmoth-cleaner CONTENT
"# The key tool reads this list; its .txt name is not documentation.
vaultmoth-cleaner: package-contains-documentation-outside-usr-share-doc [usr/share/vaultmoth-cleaner/keys.txt]
")
install(FILES ${CMAKE_BINARY_DIR}/lintian/vaultmoth-cleaner DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides
        COMPONENT deb EXCLUDE_FROM_ALL)

# The executables are defined after this file is read. A stripped install
# (--strip, and the package) also drops the compiler's .comment notes.
function(vaultmoth_install_programs)
  install(TARGETS vaultmoth-cleaner vaultmoth-keytool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(CODE "
    if(CMAKE_INSTALL_DO_STRIP)
      foreach(program vaultmoth-cleaner vaultmoth-keytool)
        execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment
                                \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/\${program}\"
                        COMMAND_ERROR_IS_FATAL ANY)
      endforeach()
    endif()")
endfunction()
cmake_language(DEFER CALL vaultmoth_install_programs)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vaultmoth-cleaner)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "restores files encrypted by the Win32/Vaultmoth.Q malware")
set(CPACK_PACKAGE_DESCRIPTION
"The Win32/Vaultmoth.Q malware encrypts files and appends an extension of its
own to their names. vaultmoth-cleaner walks the files and directories it is
given, recognises those files by their extension, decrypts them with one of
its stored keys (repeating XOR, TEA, AES or DES) and writes each plain file
under its former name, keeping the encrypted one under a backup name. It
checks that the decrypted content looks like its file type before replacing
anything, can tell which stored key fits a file, and writes a JSON Lines
report for scripts.

vaultmoth-keytool recovers an XOR key from a pair of original and encrypted
files and makes key files and test data from the key list in
/usr/share/vaultmoth-cleaner/keys.txt.")
set(CPACK_PACKAGE_CONTACT ${VAULTMOTH_CONTACT})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};vaultmoth-cleaner;ALL;/;${CMAKE_BINARY_DIR};vaultmoth-cleaner;deb;/")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# Dependencies come from the binaries' own library needs (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)

# Shell tests of the installed and packaged result, each in a scratch directory.
# VAULTMOTH_HARDENED comes from cmake/hardening.cmake, read before this file.
# They check what is shipped, which a sanitizer build never is.
if(VAULTMOTH_TESTS AND NOT VAULTMOTH_SANITIZE)
  foreach(check install man_pages deb_package fleet_merge)
    add_test(NAME package.${check}
             COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/package/${check}_test.sh
                     ${CMAKE_BINARY_DIR} ${PROJECT_VERSION})
    set_tests_properties(package.${check} PROPERTIES TIMEOUT 120
                         ENVIRONMENT "CMAKE_COMMAND=${CMAKE_COMMAND};CPACK_COMMAND=${CMAKE_CPACK_COMMAND};VAULTMOTH_HARDENED=$<BOOL:${VAULTMOTH_HARDENED}>")
  endforeach()
endif()
