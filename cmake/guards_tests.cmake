# A helper program that takes the single-instance lock under its own file
# name, so the lock tests can run two real processes against each other.
if(VAULTMOTH_TESTS)
  add_executable(guards_lock_holder ${CMAKE_CURRENT_SOURCE_DIR}/tests/app/lock_holder_main.cpp)

  # The test binary and the final library list exist only once the whole
  # directory has been read.
  function(vaultmoth_wire_lock_holder)
    target_link_libraries(guards_lock_holder PRIVATE vaultmoth_core ${VAULTMOTH_EXE_EXTRA_LIBS})
    add_dependencies(app_tests guards_lock_holder)
    target_compile_definitions(app_tests PRIVATE GUARDS_LOCK_HOLDER="$<TARGET_FILE:guards_lock_holder>")
  endfunction()
  cmake_language(DEFER CALL vaultmoth_wire_lock_holder)
endif()
