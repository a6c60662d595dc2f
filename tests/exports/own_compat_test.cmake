# own_compat (own_compat.c) against a copy of the library with a
# configuration beside it that names its language and synthesizer in
# other case than the voice does: the library must compare with its own
# stricmp, not the application's.
#
# -D: PROGRAM LIBRARY WORK

cmake_policy(VERSION 3.25)
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
get_filename_component(libdir "${LIBRARY}" DIRECTORY)
file(GLOB libraries "${libdir}/libzeltts.so*")
file(COPY ${libraries} DESTINATION "${WORK}")
file(WRITE "${WORK}/ZelTts.conf" "<ZelTTS>
  <Languages><Lang XMLDefault=\"/nowhere/lang.so\"/></Languages>
  <Synthesizers><Synth XMLDefault=\"/nowhere/synth.so\"/></Synthesizers>
  <SpeechFonts><Anna Info=\"/nowhere/voice.ini\" NlpEngine=\"LANG\" SynthEngine=\"synth\"/></SpeechFonts>
</ZelTTS>
")
set(ENV{LD_LIBRARY_PATH} "${WORK}")
execute_process(COMMAND "${PROGRAM}" RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "own_compat: ${rc}\n${out}${err}")
endif()
