# The directory walk timed against find(1) on a generated tree of 100,000 files.
if(VAULTMOTH_BENCHMARKS)
  find_package(benchmark REQUIRED)
  add_executable(walk_bench bench/walk_bench.cpp)
  target_link_libraries(walk_bench PRIVATE vaultmoth_core benchmark::benchmark)
  set_target_properties(walk_bench PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench OUTPUT_NAME walk)
endif()
