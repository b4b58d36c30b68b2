# The uniform random k-SAT generator of the prob walk's benchmark.
add_executable(gen_ksat ${CMAKE_CURRENT_LIST_DIR}/gen_ksat.cc)
set_target_properties(gen_ksat PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
target_link_libraries(gen_ksat PRIVATE generate)
