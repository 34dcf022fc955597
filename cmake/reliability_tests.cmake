# Helper programs that play unprivileged users while the cleaner works in
# their folders, run by the root-safety tests: one swaps a folder for a link,
# one opens every file that appears.
if(VAULTMOTH_TESTS AND NOT WIN32)
  add_executable(folder_swapper ${CMAKE_CURRENT_SOURCE_DIR}/tests/reliability/folder_swapper_main.cpp)
  add_executable(new_file_watcher ${CMAKE_CURRENT_SOURCE_DIR}/tests/reliability/new_file_watcher_main.cpp)

  # The test binary exists only once the whole directory has been read.
  function(vaultmoth_wire_user_helpers)
    add_dependencies(reliability_tests folder_swapper new_file_watcher)
    target_compile_definitions(reliability_tests PRIVATE FOLDER_SWAPPER="$<TARGET_FILE:folder_swapper>"
      NEW_FILE_WATCHER="$<TARGET_FILE:new_file_watcher>")
  endfunction()
  cmake_language(DEFER CALL vaultmoth_wire_user_helpers)
endif()
