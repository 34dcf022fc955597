# Windows build pieces: the entry point that takes UTF-16 arguments, the
# resources (key container 201 and the manifest), and, in a cross build, the
# unit tests that do not depend on a POSIX system.

if(WIN32)
  enable_language(RC)

  # wmain is the program's entry; the library keeps none.
  set(VAULTMOTH_WIN32_MAIN ${CMAKE_CURRENT_SOURCE_DIR}/src/platform/win32/main_win32.cpp)
  get_target_property(vaultmoth_core_sources vaultmoth_core SOURCES)
  list(REMOVE_ITEM vaultmoth_core_sources ${VAULTMOTH_WIN32_MAIN})
  set_property(TARGET vaultmoth_core PROPERTY SOURCES ${vaultmoth_core_sources})
  target_link_libraries(vaultmoth_core PUBLIC advapi32)

  # The container comes from the build machine's key tool as plain bytes.
  set(VAULTMOTH_KEY_CONTAINER ${CMAKE_BINARY_DIR}/generated/key_container.bin)
  add_custom_command(
    OUTPUT ${VAULTMOTH_KEY_CONTAINER}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/generated
    COMMAND ${VAULTMOTH_KEYTOOL} container ${VAULTMOTH_KEY_LIST} ${VAULTMOTH_KEY_CONTAINER}
    DEPENDS ${VAULTMOTH_KEY_LIST}
    COMMENT "Scrambling data/keys.txt into resource 201"
    VERBATIM)
  add_library(vaultmoth_win32_resources OBJECT src/platform/win32/resources.rc)
  target_include_directories(vaultmoth_win32_resources PRIVATE
    ${CMAKE_CURRENT_SOURCE_DIR}/src/platform/win32 ${CMAKE_BINARY_DIR}/generated)
  set_source_files_properties(src/platform/win32/resources.rc PROPERTIES
    OBJECT_DEPENDS "${VAULTMOTH_KEY_CONTAINER};${CMAKE_CURRENT_SOURCE_DIR}/src/platform/win32/vaultmoth-cleaner.manifest")
  list(APPEND VAULTMOTH_EXE_EXTRA_LIBS vaultmoth_win32_resources)

  function(vaultmoth_use_win32_main)
    set_property(TARGET vaultmoth-cleaner PROPERTY SOURCES ${VAULTMOTH_WIN32_MAIN})
    target_link_options(vaultmoth-cleaner PRIVATE -municode)
  endfunction()
  cmake_language(DEFER CALL vaultmoth_use_win32_main)
endif()

# The unit tests that need no POSIX system, cross-compiled against Debian's
# GoogleTest sources and run under a Windows runtime (see scripts/windows-test.sh).
option(VAULTMOTH_WINDOWS_TESTS "Cross build: the portable unit tests as windows_unit_tests.exe" OFF)
if(WIN32 AND CMAKE_CROSSCOMPILING AND VAULTMOTH_WINDOWS_TESTS)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  set(windows_test_sources
    tests/app/shorten_path_test.cpp
    tests/cleaner/chunk_plan_test.cpp
    tests/cleaner/name_rules_test.cpp
    tests/console/console_handler_test.cpp
    tests/console/prompt_test.cpp
    tests/crypto/crypto_provider_test.cpp
    tests/keychoice/key_trial_test.cpp
    tests/log/loggable_items_test.cpp
    tests/log/printable_test.cpp
    tests/platform/file_access_test_win32.cpp
    tests/platform/text_test.cpp
    tests/targets/path_handling_test.cpp
    tests/support/memory_console.cpp
    tests/support/text_shape.cpp)
  add_executable(windows_unit_tests ${windows_test_sources})
  target_include_directories(windows_unit_tests PRIVATE tests)
  target_compile_definitions(windows_unit_tests PRIVATE
    VAULTMOTH_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
    VAULTMOTH_BINARY_DIR="${CMAKE_CURRENT_BINARY_DIR}")
  target_link_libraries(windows_unit_tests PRIVATE vaultmoth_core gtest_main ${VAULTMOTH_EXE_EXTRA_LIBS})
endif()
