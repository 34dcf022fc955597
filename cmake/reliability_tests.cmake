# A helper program that swaps a folder for a link while the cleaner works in
# it, run as an unprivileged user by the root-safety tests.
if(VAULTMOTH_TESTS AND NOT WIN32)
  add_executable(folder_swapper ${CMAKE_CURRENT_SOURCE_DIR}/tests/reliability/folder_swapper_main.cpp)

  # The test binary exists only once the whole directory has been read.
  function(vaultmoth_wire_folder_swapper)
    add_dependencies(reliability_tests folder_swapper)
    target_compile_definitions(reliability_tests PRIVATE FOLDER_SWAPPER="$<TARGET_FILE:folder_swapper>")
  endfunction()
  cmake_language(DEFER CALL vaultmoth_wire_folder_swapper)
endif()
