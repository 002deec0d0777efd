# Configures and builds the small house of CMakeLists.txt beside this file for
# one case and runs its layer_symbols test, printing what the test prints:
#   cmake -DRZ_CASE=<case> -DBINARY_DIR=<dir> -DCXX=<compiler>
#         [-DGENERATOR=<generator>] -P run.cmake
# Fails only when the house does not configure or build; whether the check
# passes is for the caller to read from the output.
set(options -DRZ_CASE=${RZ_CASE} -DCMAKE_CXX_COMPILER=${CXX})
if(GENERATOR)
  list(APPEND options -G ${GENERATOR})
endif()
if(RZ_CASE STREQUAL "strict")
  list(APPEND options -DRZ_LAYERS_GAME_ORDER_STRICT=ON)
else()
  list(APPEND options -DRZ_LAYERS_GAME_ORDER_STRICT=OFF)
endif()
foreach(command IN ITEMS
    "${CMAKE_COMMAND};-S;${CMAKE_CURRENT_LIST_DIR};-B;${BINARY_DIR};${options}"
    "${CMAKE_COMMAND};--build;${BINARY_DIR}")
  execute_process(COMMAND ${command} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "layer check case ${RZ_CASE}: ${command} failed:\n${output}")
  endif()
endforeach()
execute_process(COMMAND ${CMAKE_CTEST_COMMAND} --test-dir ${BINARY_DIR} -V
                OUTPUT_VARIABLE output ERROR_VARIABLE output)
message("${output}")
