# scripts/demo.sh on this build (no setup, no build): a relative output
# path names a file in the caller's working directory, as the script
# prints, and nothing is written into the demo directory instead.
#
# -D: DEMO BUILD_DIR WORK

cmake_policy(VERSION 3.25)

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/sub")
file(REMOVE "${BUILD_DIR}/demo/out.wav")
execute_process(COMMAND sh "${DEMO}" --no-setup --no-build --build "${BUILD_DIR}" "Hi 12" sub/out.wav
  WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "demo.sh: ${rc}\n${out}${err}")
endif()
if(NOT EXISTS "${WORK}/sub/out.wav" OR EXISTS "${BUILD_DIR}/demo/sub/out.wav")
  message(FATAL_ERROR "demo.sh did not write ${WORK}/sub/out.wav:\n${out}${err}")
endif()
string(FIND "${out}" "\n${WORK}/sub/out.wav\n" printed)
if(printed EQUAL -1)
  message(FATAL_ERROR "demo.sh did not print where it wrote:\n${out}")
endif()
