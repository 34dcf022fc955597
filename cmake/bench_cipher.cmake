# Throughput of the cipher engine per key kind against memcpy.
if(VAULTMOTH_BENCHMARKS)
  find_package(benchmark REQUIRED)
  add_executable(bench_cipher bench/cipher_bench.cpp)
  target_link_libraries(bench_cipher PRIVATE vaultmoth_core benchmark::benchmark)
  set_target_properties(bench_cipher PROPERTIES OUTPUT_NAME cipher RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endif()
