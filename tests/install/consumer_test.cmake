# Builds two small C programs against the staged installation of
# install_prefix.cmake, once through pkg-config (METHOD pkg-config) and
# once as a CMake package (METHOD cmake), with the compiler and flags of the
# build, and runs them: list_voices.c prints the installed voices, and the
# example program of README.md speaks into a WAV file.
#
# -D: METHOD WORK PREFIX LIBDIR README C_COMPILER C_FLAGS LINK_FLAGS
#     TOOLCHAIN PKG_CONFIG CONSUMER_DIR

cmake_policy(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/script_support.cmake)

set(root "${WORK}/stage${PREFIX}")
set(dir "${WORK}/${METHOD}")
file(REMOVE_RECURSE "${dir}")
file(MAKE_DIRECTORY "${dir}")
set(ZEL_RUN_DIRECTORY "${dir}")

# The README's example program.
zel_readme_example("${README}" hello.c c example)
file(WRITE "${dir}/hello.c" "${example}")

separate_arguments(c_flags UNIX_COMMAND "${C_FLAGS} -Wall -Wextra -Werror")
separate_arguments(link_flags UNIX_COMMAND "${LINK_FLAGS}")
set(programs "${CONSUMER_DIR}/../list_voices.c" "${dir}/hello.c")
if(METHOD STREQUAL "pkg-config")
  set(ENV{PKG_CONFIG_LIBDIR} "${root}/${LIBDIR}/pkgconfig")
  unset(ENV{PKG_CONFIG_PATH})
  zel_run(version ${PKG_CONFIG} --modversion zeltts)
  zel_run(pc ${PKG_CONFIG} --cflags --libs zeltts)
  separate_arguments(pc UNIX_COMMAND "${pc}")
  foreach(source IN LISTS programs)
    get_filename_component(name "${source}" NAME_WE)
    zel_run(ignored ${C_COMPILER} ${c_flags} ${link_flags} "${source}" -o "${dir}/${name}" ${pc})
  endforeach()
  # Nothing tells the programs where the library is.
  set(launch ${CMAKE_COMMAND} -E env "LD_LIBRARY_PATH=${root}/${LIBDIR}")
else()
  set(toolchain "")
  if(TOOLCHAIN)
    set(toolchain "-DCMAKE_TOOLCHAIN_FILE=${TOOLCHAIN}")
  endif()
  zel_run(ignored ${CMAKE_COMMAND} -S "${CONSUMER_DIR}" -B "${dir}/build" ${toolchain}
    "-DCMAKE_PREFIX_PATH=${root}" "-DHELLO_SOURCE=${dir}/hello.c" "-DCMAKE_C_COMPILER=${C_COMPILER}"
    "-DCMAKE_C_FLAGS=${C_FLAGS} -Wall -Wextra -Werror" "-DCMAKE_EXE_LINKER_FLAGS=${LINK_FLAGS}")
  zel_run(ignored ${CMAKE_COMMAND} --build "${dir}/build")
  file(COPY "${dir}/build/list_voices" "${dir}/build/hello" DESTINATION "${dir}")
  # The imported target gives the programs a run path to the library.
  set(launch "")
endif()

zel_run(voices ${launch} "${dir}/list_voices")
if(NOT voices STREQUAL "Test\nSecond\n")
  zel_fail("list_voices printed:\n${voices}")
endif()

zel_run(ignored ${launch} "${dir}/hello" Second "${dir}/hello.wav")
file(READ "${dir}/hello.wav" header LIMIT 44 HEX)
file(SIZE "${dir}/hello.wav" size)
# "RIFF", then "WAVE" and "fmt ", and more than a header.
if(NOT header MATCHES "^52494646........57415645666d7420" OR size LESS 1000)
  zel_fail("hello.wav is no spoken WAV file (${size} bytes): ${header}")
endif()
