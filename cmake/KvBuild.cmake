# Compiler settings and helpers shared by every folder.

add_compile_options(-Wall -Wextra -Wformat=2 -Wno-format-nonliteral)
# Loaded and unloaded modules must really unload: no STB_GNU_UNIQUE symbols
# anywhere (GCC makes them; clang does not and has no such option).
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  add_compile_options(-fno-gnu-unique)
endif()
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
# Shared libraries and modules must resolve every symbol at link time
# (except in a fuzzing build: clang's sanitizer and fuzzer runtimes live in
# the fuzz program, which resolves them for the libraries it loads).
if(NOT KV_FUZZ)
  set(CMAKE_SHARED_LINKER_FLAGS "${CMAKE_SHARED_LINKER_FLAGS} -Wl,--no-undefined")
  set(CMAKE_MODULE_LINKER_FLAGS "${CMAKE_MODULE_LINKER_FLAGS} -Wl,--no-undefined")
endif()
# A shared library's calls to its own functions (and its vtables' slots)
# bind to them when it is linked, not through a symbol search at every
# start-up; what it exports stays exported. Modules export only their entry
# points (a version script each).
set(CMAKE_SHARED_LINKER_FLAGS "${CMAKE_SHARED_LINKER_FLAGS} -Wl,-Bsymbolic-functions")

# Boost.Regex header-only, as Boost 1.81 allows (Debian's libboost1.81-dev;
# the default Boost's regex library would pull ICU into every process,
# although no ICU-aware expression is used).
find_path(KV_BOOST_HEADERS boost/regex.hpp DOC "Boost headers, 1.81 or newer")
set(kv_boost_version 0)
if(KV_BOOST_HEADERS AND EXISTS ${KV_BOOST_HEADERS}/boost/version.hpp)
  file(STRINGS ${KV_BOOST_HEADERS}/boost/version.hpp kv_boost_version REGEX "^#define BOOST_VERSION [0-9]+")
  string(REGEX REPLACE "^#define BOOST_VERSION ([0-9]+).*" "\\1" kv_boost_version "${kv_boost_version}")
endif()
if(kv_boost_version LESS 108100)
  message(FATAL_ERROR "No Boost 1.81 headers found (${KV_BOOST_HEADERS}): run scripts/setup.sh")
endif()
add_library(KvBoostRegex INTERFACE)
target_include_directories(KvBoostRegex SYSTEM BEFORE INTERFACE ${KV_BOOST_HEADERS})

set(KV_TESTDATA_DIR "${CMAKE_SOURCE_DIR}/../shared/testdata")

# kv_add_gtest(NAME <name> LABEL <subsystem> SOURCES <files...> LIBS <libs...>
#              [MAIN <library>] [PROPERTIES <test properties...>])
# A GoogleTest program beside the code it tests; its cases run through CTest
# with the given label (and the further properties, e.g. FIXTURES_REQUIRED).
# MAIN names a library with the program's own main() (the desktop tests'
# main makes the application object), instead of GoogleTest's.
# KV_TEST_SOURCE_DIR is the folder of the test sources (fixtures in its data/
# subfolder), KV_TESTDATA_DIR the outside test data.
function(kv_add_gtest)
  cmake_parse_arguments(T "" "NAME;LABEL;MAIN" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  if(NOT KV_BUILD_TESTS)
    return()
  endif()
  if(NOT T_MAIN)
    set(T_MAIN GTest::gtest_main)
  endif()
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_MAIN} ${T_LIBS} GTest::gtest GTest::gmock)
  target_compile_definitions(${T_NAME} PRIVATE
    KV_TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}"
    KV_TESTDATA_DIR="${KV_TESTDATA_DIR}"
    KV_BIN_DIR="${KV_BIN_DIR}")
  set_target_properties(${T_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  gtest_discover_tests(${T_NAME}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES LABELS "${T_LABEL}" ${T_PROPERTIES}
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

# The seed lists of fuzz targets gone since the last configure go with them.
file(GLOB kv_stale_seed_lists ${CMAKE_BINARY_DIR}/fuzz/*.seeds)
if(kv_stale_seed_lists)
  file(REMOVE ${kv_stale_seed_lists})
endif()

# kv_add_fuzzer(NAME <name> SOURCES <files...> LIBS <libs...> [SEEDS <files or folders...>])
# A libFuzzer target, built only when the compiler is clang. The sources
# define LLVMFuzzerTestOneInput; tests link the same source to replay inputs.
# SEEDS (relative to the folder of the calling CMakeLists.txt) are the inputs
# scripts/fuzz-smoke.sh starts it from; it lists them in fuzz/<name>.seeds.
function(kv_add_fuzzer)
  cmake_parse_arguments(F "" "NAME" "SOURCES;LIBS;SEEDS" ${ARGN})
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    return()
  endif()
  add_executable(${F_NAME} ${F_SOURCES})
  target_compile_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_options(${F_NAME} PRIVATE -fsanitize=fuzzer)
  target_link_libraries(${F_NAME} PRIVATE ${F_LIBS})
  set_target_properties(${F_NAME} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  set(seeds "")
  foreach(seed IN LISTS F_SEEDS)
    get_filename_component(seed "${seed}" ABSOLUTE BASE_DIR "${CMAKE_CURRENT_SOURCE_DIR}")
    if(NOT EXISTS "${seed}")
      message(FATAL_ERROR "${F_NAME}: no seed ${seed}")
    endif()
    string(APPEND seeds "${seed}\n")
  endforeach()
  file(WRITE ${CMAKE_BINARY_DIR}/fuzz/${F_NAME}.seeds "${seeds}")
  # `cmake --build BUILD --target fuzzers` builds every fuzz target and only
  # what they need (scripts/fuzz-smoke.sh).
  if(NOT TARGET fuzzers)
    add_custom_target(fuzzers)
  endif()
  add_dependencies(fuzzers ${F_NAME})
endfunction()

# Names libkvcom ahead of every library of `target`, GMime's among them,
# whatever order the rest is linked in: GMime's converter opens then reach
# libkvcom's wrapper (platform/cdo/CharsetConverterHold.h). For a program
# whose libraries would otherwise load GMime before libkvcom.
function(kv_link_kvcom_first target)
  target_link_options(${target} PRIVATE "LINKER:--push-state,--no-as-needed" $<TARGET_FILE:kvcom> "LINKER:--pop-state")
endfunction()

# kv_add_version_info(<target> [VERSION <major.minor.build.revision>])
# Puts the fixed version record (VS_FIXEDFILEINFO, 52 bytes) into the ELF
# section ".kvversion" of a program or module; CFileVersionInfo reads it from
# the file. The version defaults to the project's; missing parts are 0.
function(kv_add_version_info target)
  cmake_parse_arguments(V "" "VERSION" "" ${ARGN})
  if(NOT V_VERSION)
    set(V_VERSION ${PROJECT_VERSION})
  endif()
  string(REPLACE "." ";" parts "${V_VERSION}.0.0.0.0")
  list(GET parts 0 major)
  list(GET parts 1 minor)
  list(GET parts 2 build)
  list(GET parts 3 revision)
  math(EXPR ms "(${major} << 16) | ${minor}" OUTPUT_FORMAT HEXADECIMAL)
  math(EXPR ls "(${build} << 16) | ${revision}" OUTPUT_FORMAT HEXADECIMAL)
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "EXECUTABLE")
    set(file_type 1)  # VFT_APP
  else()
    set(file_type 2)  # VFT_DLL
  endif()
  set(source ${CMAKE_CURRENT_BINARY_DIR}/${target}_kvversion.c)
  file(CONFIGURE OUTPUT ${source} CONTENT
"/* Generated by kv_add_version_info. */
__attribute__((section(\".kvversion\"), used, aligned(4)))
static const unsigned int kvVersionInfo[13] = {
  0xFEEF04BDu, 0x00010000u, ${ms}u, ${ls}u, ${ms}u, ${ls}u,
  0x3Fu, 0u, 0u, ${file_type}u, 0u, 0u, 0u};
")
  target_sources(${target} PRIVATE ${source})
  set_target_properties(${target} PROPERTIES KV_VERSION_INFO TRUE)
endfunction()

# Every program and shared library of the tree gets the project's version
# record at the end of configuration, unless it has one already or sets the
# target property KV_NO_VERSION_INFO.
function(kv_add_version_info_everywhere dir)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target IN LISTS targets)
    get_target_property(type ${target} TYPE)
    get_target_property(done ${target} KV_VERSION_INFO)
    get_target_property(skip ${target} KV_NO_VERSION_INFO)
    if(type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY)$" AND NOT done AND NOT skip)
      kv_add_version_info(${target})
    endif()
  endforeach()
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(subdir IN LISTS subdirs)
    kv_add_version_info_everywhere(${subdir})
  endforeach()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL kv_add_version_info_everywhere ${CMAKE_SOURCE_DIR})
