# The README's lines that make the demo voice and speak it from an
# installed prefix, run as they stand: the build is installed into a
# staging directory of its own (DESTDIR, a prefix that does not exist),
# whose bin directory comes first in PATH; HOME is a work directory,
# pkg-config reads the staged installation's file, and "sudo" runs its
# command as it is.
#
# -D: BUILD_DIR WORK PREFIX LIBDIR BINDIR README

cmake_policy(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/script_support.cmake)

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/home" "${WORK}/shim")
set(ENV{DESTDIR} "${WORK}/stage")
zel_run(ignored ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${PREFIX}")
unset(ENV{DESTDIR})
set(root "${WORK}/stage${PREFIX}")

zel_readme_example("${README}" "demo voice" sh lines)
file(WRITE "${WORK}/lines.sh" "${lines}")
file(WRITE "${WORK}/shim/sudo" "#!/bin/sh\nexec \"$@\"\n")
file(CHMOD "${WORK}/shim/sudo" PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)

set(ENV{PATH} "${root}/${BINDIR}:${WORK}/shim:$ENV{PATH}")
set(ENV{HOME} "${WORK}/home")
set(ENV{PKG_CONFIG_LIBDIR} "${root}/${LIBDIR}/pkgconfig")
unset(ENV{PKG_CONFIG_PATH})
zel_run(ignored sh -eu "${WORK}/lines.sh")

# The voice spoke from the staged files: the root named beside the staged
# library, and a WAV file with more than a header.
if(NOT EXISTS "${root}/${LIBDIR}/libzeltts.ini")
  zel_fail("no libzeltts.ini beside the installed library")
endif()
file(GLOB_RECURSE made "${WORK}/home/*.wav")
list(FILTER made EXCLUDE REGEX "/demo[^/]*\\.wav$")
list(LENGTH made count)
if(NOT count EQUAL 1)
  zel_fail("the lines made ${count} spoken files: ${made}")
endif()
file(READ "${made}" header LIMIT 44 HEX)
file(SIZE "${made}" size)
if(NOT header MATCHES "^52494646........57415645666d7420" OR size LESS 10000)
  zel_fail("${made} is no spoken WAV file (${size} bytes): ${header}")
endif()
