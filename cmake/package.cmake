# Install layout, man pages and the Debian package. The man pages carry the
# project version, so they are generated from templates.
if(WIN32)
  return()
endif()
include(GNUInstallDirs)

foreach(page vaultmoth-cleaner vaultmoth-keytool)
  configure_file(${CMAKE_CURRENT_SOURCE_DIR}/docs/man/${page}.1.in ${CMAKE_BINARY_DIR}/man/${page}.1 @ONLY)
  install(FILES ${CMAKE_BINARY_DIR}/man/${page}.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endforeach()
install(FILES ${CMAKE_CURRENT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/vaultmoth-cleaner)

# The executables are defined after this file is read.
function(vaultmoth_install_programs)
  install(TARGETS vaultmoth-cleaner vaultmoth-keytool RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
endfunction()
cmake_language(DEFER CALL vaultmoth_install_programs)

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME vaultmoth-cleaner)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "restores files encrypted by the Win32/Vaultmoth.Q malware")
set(CPACK_PACKAGE_CONTACT "vaultmoth-cleaner developers <cleaner@example.org>")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
# Dependencies come from the binaries' own library needs (dpkg-shlibdeps).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
include(CPack)

# Shell tests of the installed and packaged result, each in a scratch directory.
if(VAULTMOTH_TESTS)
  foreach(check install man_pages deb_package fleet_merge)
    add_test(NAME package.${check}
             COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/tests/package/${check}_test.sh
                     ${CMAKE_BINARY_DIR} ${PROJECT_VERSION})
    set_tests_properties(package.${check} PROPERTIES TIMEOUT 120
                         ENVIRONMENT "CMAKE_COMMAND=${CMAKE_COMMAND};CPACK_COMMAND=${CMAKE_CPACK_COMMAND}")
  endforeach()
endif()
