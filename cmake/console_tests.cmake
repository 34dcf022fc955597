# A small program that draws a progress line and a prompt on the real
# console, for the terminal tests of the console (the cleaner itself cannot
# show them without keys).
if(VAULTMOTH_TESTS)
  add_executable(console_demo tests/console/console_demo.cpp)

  # The test targets are defined after this file is read.
  function(vaultmoth_wire_console_demo)
    target_link_libraries(console_demo PRIVATE vaultmoth_core ${VAULTMOTH_EXE_EXTRA_LIBS})
    add_dependencies(console_tests console_demo)
    target_compile_definitions(console_tests PRIVATE VAULTMOTH_CONSOLE_DEMO="$<TARGET_FILE:console_demo>")
  endfunction()
  cmake_language(DEFER CALL vaultmoth_wire_console_demo)
endif()
