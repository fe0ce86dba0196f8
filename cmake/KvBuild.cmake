# Compiler settings and helpers shared by every folder.

add_compile_options(-Wall -Wextra -Wformat=2 -Wno-format-nonliteral
                    # Loaded and unloaded modules must really unload: no
                    # STB_GNU_UNIQUE symbols anywhere.
                    -fno-gnu-unique)
if(KV_WERROR)
  add_compile_options(-Werror)
endif()
if(KV_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined)
endif()
# A fuzzing build (clang, -DKV_FUZZ=ON) instruments everything for coverage.
if(KV_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link,address)
  add_link_options(-fsanitize=address)
endif()
# Shared libraries and modules must resolve every symbol at link time.
set(CMAKE_SHARED_LINKER_FLAGS "${CMAKE_SHARED_LINKER_FLAGS} -Wl,--no-undefined")
set(CMAKE_MODULE_LINKER_FLAGS "${CMAKE_MODULE_LINKER_FLAGS} -Wl,--no-undefined")

set(KV_TESTDATA_DIR "${CMAKE_SOURCE_DIR}/../shared/testdata")

# kv_add_gtest(NAME <name> LABEL <subsystem> SOURCES <files...> LIBS <libs...>)
# A GoogleTest program beside the code it tests; its cases run through CTest
# with the given label. KV_TEST_SOURCE_DIR is the folder of the test sources
# (fixtures in its data/ subfolder), KV_TESTDATA_DIR the outside test data.
function(kv_add_gtest)
  cmake_parse_arguments(T "" "NAME;LABEL" "SOURCES;LIBS" ${ARGN})
  if(NOT KV_BUILD_TESTS)
    return()
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  target_compile_definitions(${T_NAME} PRIVATE
    KV_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
    KV_TESTDATA_DIR="${KV_TESTDATA_DIR}"
    KV_BIN_DIR="${KV_BIN_DIR}")
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS "${T_LABEL}"
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
endfunction()

# kv_add_benchmark(NAME <name> SOURCES <files...> LIBS <libs...>)
# A Google Benchmark program; built with the rest, run by hand.
function(kv_add_benchmark)
  cmake_parse_arguments(B "" "NAME" "SOURCES;LIBS" ${ARGN})
  if(NOT KV_BUILD_BENCHMARKS)
    return()
  endif()
  add_executable(${B_NAME} ${B_SOURCES})
  target_link_libraries(${B_NAME} PRIVATE ${B_LIBS} benchmark::benchmark benchmark::benchmark_main)
  target_compile_definitions(${B_NAME} PRIVATE
    KV_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
    KV_TESTDATA_DIR="${KV_TESTDATA_DIR}")
  set_target_properties(${B_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
endfunction()

# kv_add_fuzzer(NAME <name> SOURCES <files...> LIBS <libs...>)
# A libFuzzer target, built only when the compiler is clang. The sources
# define LLVMFuzzerTestOneInput; tests link the same source to replay inputs.
function(kv_add_fuzzer)
  cmake_parse_arguments(F "" "NAME" "SOURCES;LIBS" ${ARGN})
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    return()
  endif()
  add_executable(${F_NAME} ${F_SOURCES})
  target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  set_target_properties(${F_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
endfunction()
