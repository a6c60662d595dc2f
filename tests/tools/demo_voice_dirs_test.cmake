# zeltts_demo_voice in directories whose names XML or the configuration's
# root must take with care: '&', '<', '>', '"' and "'" are escaped in the
# document, and the voice is listed from it; ']', ':' and ';' cannot be
# named in libzeltts.ini's "[FILE]" and are refused at once, leaving no
# directory behind.
#
# -D: BUILD_DIR WORK DEMO SAY LIBRARY LOG_MODULE

cmake_policy(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/../install/script_support.cmake)

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
get_filename_component(libdir "${LIBRARY}" DIRECTORY)
file(GLOB libraries "${libdir}/libzeltts.so*")
set(failures "")

foreach(name "a&b" "a<b>" "a\"b" "it's")
  set(dir "${WORK}/${name}/voice")
  execute_process(COMMAND "${DEMO}" "${dir}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    string(APPEND failures "${name}: status ${rc}: ${err}\n")
    continue()
  endif()
  # The made root, beside a copy of the library, lists the voice.
  file(COPY ${libraries} "${LOG_MODULE}" "${dir}/libzeltts.ini" DESTINATION "${dir}/lib")
  set(ENV{LD_LIBRARY_PATH} "${dir}/lib")
  execute_process(COMMAND "${SAY}" -v --list RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  unset(ENV{LD_LIBRARY_PATH})
  if(NOT rc EQUAL 0 OR NOT out MATCHES "^Demo\tDemo\tDemo\t16 kHz\n$" OR NOT err STREQUAL "")
    string(APPEND failures "${name}: --list gave ${rc}:\n${out}${err}\n")
  endif()
endforeach()

foreach(name "a]b" "a:b" "a;b")
  set(dir "${WORK}/${name}")
  execute_process(COMMAND "${DEMO}" "${dir}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 2 OR NOT err MATCHES "cannot be named in a configuration" OR EXISTS "${dir}")
    string(APPEND failures "${name}: status ${rc}, ${err}, made: ${dir}\n")
  endif()
endforeach()

if(failures)
  zel_fail("${failures}")
endif()
