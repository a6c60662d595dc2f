# Runs the test-voice generator and the unit-database compiler in a fresh
# temporary directory and compares what must not vary: two runs give the
# same bytes, the stand-alone compiler gives the generator's database, the
# platform-independent files have known digests, and bad input fails
# cleanly. Arguments: -DGEN=make_test_voice -DCOMPILER=nuut_compile.

if(DEFINED ENV{TMPDIR} AND NOT "$ENV{TMPDIR}" STREQUAL "")
  set(base "$ENV{TMPDIR}")
else()
  set(base "/tmp")
endif()
string(RANDOM LENGTH 10 suffix)
set(dir "${base}/zeltts-test-voice-${suffix}")
file(MAKE_DIRECTORY "${dir}/a" "${dir}/b")

function(fail message)
  file(REMOVE_RECURSE "${dir}")
  message(FATAL_ERROR "${message}")
endfunction()

function(run expected_rc)
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY "${dir}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL expected_rc)
    fail("${ARGN}: exit ${rc}, expected ${expected_rc}\n${out}${err}")
  endif()
  set(last_stdout "${out}" PARENT_SCOPE)
  set(last_stderr "${err}" PARENT_SCOPE)
endfunction()

function(same a b)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${a}" "${b}" RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    fail("${a} and ${b} differ")
  endif()
endfunction()

set(files testvoice.wav testvoice-alaw.wav testvoice-ulaw.wav testvoice.ogg testvoice.vco testvoice.vcm
          testvoice.nuut testvoice.alphabet testvoice.coef testvoice.nuul)

run(0 "${GEN}" --out a)
run(0 "${GEN}" -o b -n testvoice -p _,a,e,i,o,u,m,n,s,t -r 16000 --repeat 1 --cepstrum 4 --quality 0.3)
if(NOT last_stderr STREQUAL "")
  fail("a complete test voice warns about nothing, got:\n${last_stderr}")
endif()
foreach(f IN LISTS files)
  if(NOT EXISTS "${dir}/a/${f}")
    fail("make_test_voice did not write ${f}")
  endif()
  same("${dir}/a/${f}" "${dir}/b/${f}")
endforeach()
same("${dir}/a/testvoice.vco" "${dir}/a/testvoice.vcm")

run(0 "${COMPILER}" a/testvoice.alphabet a/testvoice.nuut compiled.nuul)
same("${dir}/a/testvoice.nuul" "${dir}/compiled.nuul")

# Integer synthesis and fixed text: the same bytes on every platform.
set(digests
  testvoice.wav      f5327ba8902862fd06985939df1fcc31297c70840ac9681277a1f10ab30cc855
  testvoice-alaw.wav 7ffeabc97d88ded3618586124beb927758032275d5a88e8f5a28fd1cd52f4d84
  testvoice-ulaw.wav 67a502279b915d9b0f0a8689bc95c2611329db9e7cb0a9e64ca43c9bc9bb0fff
  testvoice.nuut     81f8147c7ad4e968f37b118a9bf5b062e8d6b91992e134d64e8cdcad73746814
  testvoice.alphabet f90326e5e738d78612972b6aeb9c72ae3407b9b09f25da0c1d55695485612d52
  testvoice.coef     c9445a6498ac419dab8595e49cad003708f367f106119a7398ec0edeaba0248a
  testvoice.nuul     52524936bda33d837eafad061654556d6bb6823c098586aaed0a45560e85f305)
list(LENGTH digests n)
math(EXPR last "${n} - 1")
foreach(i RANGE 0 ${last} 2)
  math(EXPR j "${i} + 1")
  list(GET digests ${i} f)
  list(GET digests ${j} expected)
  file(SHA256 "${dir}/a/${f}" actual)
  if(NOT actual STREQUAL expected)
    fail("${f} has SHA-256 ${actual}, expected ${expected}")
  endif()
endforeach()

# A malformed database fails with its reason and leaves no output behind.
file(WRITE "${dir}/bad.nuut" "NUUT1.0\n2 4 16000 bad\n_ 100 0 5 5 0 0 0 0 0 0 0 0 0 0\n")
run(1 "${COMPILER}" a/testvoice.alphabet bad.nuut bad.nuul)
if(NOT last_stderr MATCHES "Phoneme 1 is not a proper boundary" OR EXISTS "${dir}/bad.nuul" OR EXISTS "${dir}/bad.nuul.tmp")
  fail("nuut_compile on a malformed file: ${last_stderr}")
endif()
file(READ "${dir}/qx.log" log)
if(NOT log MATCHES "FATAL ERROR IN FILE:../src/selector_database LINE:")
  fail("the compile error is not in qx.log: ${log}")
endif()
run(1 "${COMPILER}" a/testvoice.alphabet missing.nuut never.nuul)
run(2 "${COMPILER}" only-one-argument)
run(0 "${COMPILER}" --help)
run(2 "${GEN}" --rate 5)
run(2 "${GEN}" --phonemes _,toolongname)
run(0 "${GEN}" --help)
if(NOT last_stdout MATCHES "NAME.vcm")
  fail("make_test_voice --help does not list the files")
endif()

file(REMOVE_RECURSE "${dir}")
