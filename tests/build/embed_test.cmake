# The project as another build uses it:
#   MODE subproject    configures, builds and runs subproject/, an
#                      application that adds the project with
#                      add_subdirectory; it lists the voice of the
#                      configuration it wrote beside the library
#   MODE multi_config  configures the project alone with a generator of
#                      several configurations: no build type is set,
#                      benchmarks asked for without Google Benchmark are
#                      announced, and an install into /usr (its libraries
#                      in the multiarch directory the loader searches)
#                      gives zeltts_say no run path
#
# A subproject has no install rules unless it asks (ZELTTS_INSTALL).
#
# -D: MODE SOURCE_DIR WORK GENERATOR NINJA C_COMPILER CXX_COMPILER C_FLAGS
#     CXX_FLAGS LINK_FLAGS TOOLCHAIN SANITIZE LAUNCHER

cmake_policy(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../install/script_support.cmake)

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

# The compilers, flags and toolchain of the build that runs the test.
set(options "-DCMAKE_C_COMPILER=${C_COMPILER}" "-DCMAKE_CXX_COMPILER=${CXX_COMPILER}"
  "-DCMAKE_C_FLAGS=${C_FLAGS}" "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}"
  "-DCMAKE_EXE_LINKER_FLAGS=${LINK_FLAGS}" "-DZELTTS_SANITIZE=${SANITIZE}")
if(TOOLCHAIN)
  list(APPEND options "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}")
endif()
if(LAUNCHER)
  list(APPEND options "-DCMAKE_C_COMPILER_LAUNCHER=${LAUNCHER}" "-DCMAKE_CXX_COMPILER_LAUNCHER=${LAUNCHER}")
endif()

if(MODE STREQUAL "multi_config")
  # Benchmarks asked for where Google Benchmark cannot be found.
  zel_run(output ${CMAKE_COMMAND} -S "${SOURCE_DIR}" -B "${WORK}" -G "${GENERATOR}" "-DCMAKE_MAKE_PROGRAM=${NINJA}"
    ${options} -DZELTTS_SANITIZE= -DZELTTS_TESTS=OFF -DZELTTS_BENCHMARKS=ON
    -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON -DCMAKE_INSTALL_PREFIX=/usr)
  file(STRINGS "${WORK}/CMakeCache.txt" libdir REGEX "^CMAKE_INSTALL_LIBDIR:")
  file(READ "${WORK}/cmake_install.cmake" rules)
  if(libdir MATCHES "=lib/[^/]+-linux-gnu$" AND NOT rules MATCHES "bin/zeltts_say\"[ \n]+RPATH \"\"\\)")
    string(REGEX MATCH "bin/zeltts_say\"[ \n]+RPATH [^)]*" rpath "${rules}")
    zel_fail("an install into /usr (${libdir}) gives zeltts_say a run path: ${rpath}")
  endif()
  file(STRINGS "${WORK}/CMakeCache.txt" type REGEX "^CMAKE_BUILD_TYPE:")
  if(type)
    zel_fail("a build of several configurations got ${type}")
  endif()
  if(NOT output_errors MATCHES "ZELTTS_BENCHMARKS is ON but Google Benchmark was not found")
    zel_fail("no word at configure of the benchmarks left out:\n${output}${output_errors}")
  endif()
  return()
endif()

zel_run(output ${CMAKE_COMMAND} -S "${CMAKE_CURRENT_LIST_DIR}/subproject" -B "${WORK}" "-DZELTTS_SOURCE_DIR=${SOURCE_DIR}"
  ${options})
file(STRINGS "${WORK}/zeltts/cmake_install.cmake" rules REGEX "file\\(INSTALL")
if(rules)
  zel_fail("ZelTTS as a subproject installs:\n${rules}")
endif()
if(DEFINED ENV{CMAKE_BUILD_PARALLEL_LEVEL})
  set(jobs $ENV{CMAKE_BUILD_PARALLEL_LEVEL})
else()
  cmake_host_system_information(RESULT jobs QUERY NUMBER_OF_LOGICAL_CORES)
endif()
zel_run(output ${CMAKE_COMMAND} --build "${WORK}" --parallel ${jobs})
zel_run(output "${WORK}/list_voices")
if(NOT output STREQUAL "Embedded\n")
  zel_fail("list_voices printed:\n${output}")
endif()
