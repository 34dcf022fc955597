# Keys and ciphers: OpenSSL for the platform cipher service, the key tool, and
# the embedded key container (raw-data resource 201) generated from
# data/keys.txt at build time. Only scrambled bytes reach the program.
# On Windows the system's own provider does the ciphers, and a cross build takes
# the key tool from a native build (VAULTMOTH_HOST_KEYTOOL), since it must run
# on the build machine.
if(NOT WIN32)
  find_package(OpenSSL 3 REQUIRED COMPONENTS Crypto)
  target_link_libraries(vaultmoth_core PUBLIC OpenSSL::Crypto)
endif()

if(CMAKE_CROSSCOMPILING)
  if(NOT VAULTMOTH_HOST_KEYTOOL)
    message(FATAL_ERROR "A cross build needs -DVAULTMOTH_HOST_KEYTOOL=<vaultmoth-keytool of a native build>")
  endif()
  set(VAULTMOTH_KEYTOOL ${VAULTMOTH_HOST_KEYTOOL})
else()
  set(VAULTMOTH_KEYTOOL vaultmoth-keytool)

  add_library(vaultmoth_keytool_lib STATIC
    tools/keytool/checks/checksum_choice.cpp
    tools/keytool/checks/compound_checks.cpp
    tools/keytool/checks/file_checks.cpp
    tools/keytool/checks/gif_checks.cpp
    tools/keytool/checks/jpeg/jpeg_checks.cpp
    tools/keytool/checks/jpeg/jpeg_scan_decoding.cpp
    tools/keytool/checks/jpeg/jpeg_segments.cpp
    tools/keytool/checks/pdf_checks.cpp
    tools/keytool/checks/png_checksums.cpp
    tools/keytool/checks/sqlite_checks.cpp
    tools/keytool/checks/zip_checksums.cpp
    tools/keytool/container_format.cpp
    tools/keytool/encryptor.cpp
    tools/keytool/installed_key_list.cpp
    tools/keytool/key_derivation.cpp
    tools/keytool/key_list.cpp
    tools/keytool/keytool_files.cpp
    tools/keytool/recovery/checksum_settling.cpp
    tools/keytool/recovery/key_recovery.cpp
    tools/keytool/recovery/key_refinement.cpp
    tools/keytool/recovery/key_seeds.cpp
    tools/keytool/recovery/layout_search.cpp
    tools/keytool/recovery/plain_byte_model.cpp
    tools/keytool/recovery/recover_command.cpp
    tools/keytool/recovery/xor_layout.cpp)
  target_include_directories(vaultmoth_keytool_lib PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  # zlib inflates zip entries and PDF streams to check them against their checksums.
  find_package(ZLIB REQUIRED)
  target_link_libraries(vaultmoth_keytool_lib PUBLIC vaultmoth_core ZLIB::ZLIB)

  add_executable(vaultmoth-keytool tools/keytool/keytool_main.cpp)
  target_link_libraries(vaultmoth-keytool PRIVATE vaultmoth_keytool_lib)
  set_target_properties(vaultmoth-keytool PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
endif()

set(VAULTMOTH_KEY_LIST ${CMAKE_CURRENT_SOURCE_DIR}/data/keys.txt)
# Windows carries the container as a real raw-data resource (cmake/windows.cmake).
if(WIN32)
  return()
endif()
set(VAULTMOTH_KEY_SOURCE ${CMAKE_BINARY_DIR}/generated/key_resource.cpp)
add_custom_command(
  OUTPUT ${VAULTMOTH_KEY_SOURCE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND vaultmoth-keytool embed ${VAULTMOTH_KEY_LIST} 201 ${VAULTMOTH_KEY_SOURCE}
  DEPENDS vaultmoth-keytool ${VAULTMOTH_KEY_LIST}
  COMMENT "Scrambling data/keys.txt into resource 201"
  VERBATIM)
add_library(vaultmoth_key_resource STATIC ${VAULTMOTH_KEY_SOURCE})
target_include_directories(vaultmoth_key_resource PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
# The resource table is only referenced from inside vaultmoth_core, which comes
# later on the link line; whole-archive keeps it regardless of order.
list(APPEND VAULTMOTH_EXE_EXTRA_LIBS "$<LINK_LIBRARY:WHOLE_ARCHIVE,vaultmoth_key_resource>")
