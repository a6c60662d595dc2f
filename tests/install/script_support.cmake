# Helpers of the test scripts that build, install and run programs.

# zel_fail(TEXT...): stops the test with the texts joined.
function(zel_fail)
  string(JOIN "" text ${ARGV})
  message(FATAL_ERROR "${text}")
endfunction()

# zel_run(OUT COMMAND...): runs a command (in ZEL_RUN_DIRECTORY when that is
# set) and puts its standard output into OUT, its error output into
# OUT_errors; a command that fails stops the test with everything it
# printed.
function(zel_run out)
  set(directory "")
  if(ZEL_RUN_DIRECTORY)
    set(directory WORKING_DIRECTORY "${ZEL_RUN_DIRECTORY}")
  endif()
  execute_process(COMMAND ${ARGN} ${directory} RESULT_VARIABLE rc OUTPUT_VARIABLE stdout ERROR_VARIABLE stderr)
  if(NOT rc EQUAL 0)
    string(JOIN " " command ${ARGN})
    zel_fail("${command}: ${rc}\n${stdout}${stderr}")
  endif()
  set(${out} "${stdout}" PARENT_SCOPE)
  set(${out}_errors "${stderr}" PARENT_SCOPE)
endfunction()

# zel_readme_example(README NAME LANGUAGE OUT): OUT receives the fenced
# block of LANGUAGE that follows the line "<!-- example: NAME -->" in the
# README; tests run those very lines.
function(zel_readme_example readme name language out)
  file(READ "${readme}" text)
  set(marker "<!-- example: ${name} -->\n```${language}\n")
  string(FIND "${text}" "${marker}" start)
  if(start EQUAL -1)
    message(FATAL_ERROR "${readme} has no example ${name}")
  endif()
  string(LENGTH "${marker}" length)
  math(EXPR start "${start} + ${length}")
  string(SUBSTRING "${text}" ${start} -1 example)
  string(FIND "${example}" "\n```" end)
  math(EXPR end "${end} + 1")
  string(SUBSTRING "${example}" 0 ${end} example)
  set(${out} "${example}" PARENT_SCOPE)
endfunction()
