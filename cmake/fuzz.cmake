# libFuzzer targets (tests/fuzz), built only with -DVAULTMOTH_FUZZ=ON and clang,
# in a build directory of their own: the core library is then instrumented for
# coverage, ASan and UBSan. The normal build is left exactly as it is.
option(VAULTMOTH_FUZZ "Build the libFuzzer targets (clang only)" OFF)
if(VAULTMOTH_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    message(FATAL_ERROR "VAULTMOTH_FUZZ needs clang: configure with CXX=clang++")
  endif()
  set(vaultmoth_fuzz_sanitizers -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_compile_options(vaultmoth_core PRIVATE -fsanitize=fuzzer-no-link ${vaultmoth_fuzz_sanitizers})
  target_link_options(vaultmoth_core INTERFACE -fsanitize=address,undefined)

  file(GLOB vaultmoth_fuzz_sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/fuzz/*_fuzz.cpp)
  set(VAULTMOTH_FUZZ_TARGETS "")
  foreach(source IN LISTS vaultmoth_fuzz_sources)
    get_filename_component(name ${source} NAME_WE)
    add_executable(${name} ${source} ${CMAKE_CURRENT_SOURCE_DIR}/tests/fuzz/fuzz_support.cpp)
    target_include_directories(${name} PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    target_compile_options(${name} PRIVATE -fsanitize=fuzzer ${vaultmoth_fuzz_sanitizers})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
    target_compile_definitions(${name} PRIVATE VAULTMOTH_KEY_LIST="${CMAKE_CURRENT_SOURCE_DIR}/data/keys.txt")
    set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
    list(APPEND VAULTMOTH_FUZZ_TARGETS ${name})
  endforeach()

  # What scripts/fuzz.sh builds: the targets alone, not the programs.
  add_custom_target(vaultmoth_fuzz_targets)
  add_dependencies(vaultmoth_fuzz_targets ${VAULTMOTH_FUZZ_TARGETS})

  # The key tool library and the embedded key resource are defined later.
  function(vaultmoth_wire_fuzz_targets)
    foreach(name IN LISTS VAULTMOTH_FUZZ_TARGETS)
      target_link_libraries(${name} PRIVATE vaultmoth_keytool_lib vaultmoth_core ${VAULTMOTH_EXE_EXTRA_LIBS})
    endforeach()
  endfunction()
  cmake_language(DEFER CALL vaultmoth_wire_fuzz_targets)
endif()
