# zeltts_say as installed by install.prefix (staged prefix, configuration
# with the voices "Test" and "Second"): each failure is reported as what
# failed, and the text is spoken from the command line and from a file.
#
# -D: WORK PREFIX BINDIR

cmake_policy(VERSION 3.25)

set(say "${WORK}/stage${PREFIX}/${BINDIR}/zeltts_say")
set(dir "${WORK}/zeltts_say")
file(REMOVE_RECURSE "${dir}")
file(MAKE_DIRECTORY "${dir}")
file(WRITE "${dir}/text.txt" "abc\n")
set(failures "")

# check(STATUS STDERR_REGEX ARGS...): runs zeltts_say in the work directory.
function(check status pattern)
  execute_process(COMMAND "${say}" ${ARGN} WORKING_DIRECTORY "${dir}" RESULT_VARIABLE rc OUTPUT_VARIABLE out
    ERROR_VARIABLE err)
  string(JOIN " " command ${ARGN})
  if(NOT rc STREQUAL status OR NOT err MATCHES "${pattern}")
    set(failures "${failures}zeltts_say ${command}: status ${rc}, wanted ${status}\n  ${out}${err}  wanted: ${pattern}\n"
      PARENT_SCOPE)
  endif()
endfunction()

check(0 "^$" --list)
check(0 "^$" Test "abc" spoken.wav)
check(0 "^$" -f text.txt Second from_file.wav)
check(1 "no voice is named \"Nobody\"" Nobody "abc" nobody.wav)
check(1 "cannot read the text file missing.txt: No such file" -f missing.txt Test missing.wav)
check(1 "cannot write no/such/dir/out.wav: No such file" Test "abc" no/such/dir/out.wav)
check(1 "cannot write .*: Is a directory" Test "abc" "${dir}")
check(2 "^usage:" Test "abc")
foreach(made spoken.wav from_file.wav)
  file(SIZE "${dir}/${made}" size)
  if(size LESS 1000)
    string(APPEND failures "${made} holds ${size} bytes\n")
  endif()
endforeach()
# A refused call leaves no file behind.
foreach(left nobody.wav missing.wav)
  if(EXISTS "${dir}/${left}")
    string(APPEND failures "${left} was left behind\n")
  endif()
endforeach()
if(failures)
  message(FATAL_ERROR "${failures}")
endif()
