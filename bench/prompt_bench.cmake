add_executable(prompt_bench ${CMAKE_CURRENT_LIST_DIR}/prompt_bench.cpp)
target_link_libraries(prompt_bench PRIVATE KelFrame zemWaveLib zemprocess benchmark::benchmark)
# The viewer benchmark runs the control host over the registered control module.
target_compile_definitions(prompt_bench PRIVATE CONTROLHOST="$<TARGET_FILE:controlhost>"
  REGSVREX="$<TARGET_FILE:regsvrex>" ZEMWAVE_OCX="$<TARGET_FILE:zemwaveocx>")
add_dependencies(prompt_bench controlhost regsvrex zemwaveocx)
