# Keys and ciphers: OpenSSL for the platform cipher service, the key tool, and
# the embedded key container (raw-data resource 201) generated from
# data/keys.txt at build time. Only scrambled bytes reach the program.
find_package(OpenSSL 3 REQUIRED COMPONENTS Crypto)
target_link_libraries(vaultmoth_core PUBLIC OpenSSL::Crypto)

add_library(vaultmoth_keytool_lib STATIC
  tools/keytool/container_format.cpp
  tools/keytool/encryptor.cpp
  tools/keytool/key_derivation.cpp
  tools/keytool/key_list.cpp)
target_include_directories(vaultmoth_keytool_lib PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(vaultmoth_keytool_lib PUBLIC vaultmoth_core)

add_executable(keytool tools/keytool/keytool_main.cpp)
target_link_libraries(keytool PRIVATE vaultmoth_keytool_lib)
set_target_properties(keytool PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})

set(VAULTMOTH_KEY_LIST ${CMAKE_CURRENT_SOURCE_DIR}/data/keys.txt)
set(VAULTMOTH_KEY_SOURCE ${CMAKE_BINARY_DIR}/generated/key_resource.cpp)
add_custom_command(
  OUTPUT ${VAULTMOTH_KEY_SOURCE}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
  COMMAND keytool embed ${VAULTMOTH_KEY_LIST} 201 ${VAULTMOTH_KEY_SOURCE}
  DEPENDS keytool ${VAULTMOTH_KEY_LIST}
  COMMENT "Scrambling data/keys.txt into resource 201"
  VERBATIM)
add_library(vaultmoth_key_resource STATIC ${VAULTMOTH_KEY_SOURCE})
target_include_directories(vaultmoth_key_resource PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
# The resource table is only referenced from inside vaultmoth_core, which comes
# later on the link line; whole-archive keeps it regardless of order.
list(APPEND VAULTMOTH_EXE_EXTRA_LIBS "$<LINK_LIBRARY:WHOLE_ARCHIVE,vaultmoth_key_resource>")
