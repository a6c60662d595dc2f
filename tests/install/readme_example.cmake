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
