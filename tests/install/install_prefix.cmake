# Installs the build into WORK/stage with DESTDIR and a prefix that does
# not exist, checks what was installed, and makes the staged prefix a
# usable installation: a configuration with two voices of a generated
# voice beside the installed library. The tests that need it use the staged
# prefix where it lies, so nothing may refer to the prefix given at install
# time nor to the build tree.
#
# -D: BUILD_DIR SOURCE_DIR WORK PREFIX LIBDIR BINDIR INCLUDEDIR VERSION
#     SOVERSION OBJCOPY READELF SANITIZE

cmake_policy(VERSION 3.25)
include(${CMAKE_CURRENT_LIST_DIR}/script_support.cmake)

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
set(ENV{DESTDIR} "${WORK}/stage")
zel_run(ignored ${CMAKE_COMMAND} --install "${BUILD_DIR}" --prefix "${PREFIX}")
unset(ENV{DESTDIR})
set(root "${WORK}/stage${PREFIX}")

# Exactly these files, and no test helper or stand-in.
set(expected
  ${BINDIR}/make_test_voice ${BINDIR}/nuut_compile ${BINDIR}/zelini_encode ${BINDIR}/zeltts_demo_voice
  ${BINDIR}/zeltts_say
  ${INCLUDEDIR}/zeltts/msgqueue.h ${INCLUDEDIR}/zeltts/ttsnlp.h ${INCLUDEDIR}/zeltts/ttsrecords.h
  ${INCLUDEDIR}/zeltts/ttssyn.h ${INCLUDEDIR}/zeltts/zeltts.h
  ${LIBDIR}/cmake/ZelTTS/ZelTTSConfig.cmake ${LIBDIR}/cmake/ZelTTS/ZelTTSConfigVersion.cmake
  ${LIBDIR}/cmake/ZelTTS/ZelTTSTargets.cmake
  ${LIBDIR}/libzeltts.so ${LIBDIR}/libzeltts.so.${SOVERSION} ${LIBDIR}/libzeltts.so.${VERSION}
  ${LIBDIR}/libzeltts_log.so ${LIBDIR}/pkgconfig/zeltts.pc ${DOCDIR}/LICENSE ${DOCDIR}/configuration.md ${LIBDIR}/zeltts/letters.so ${LIBDIR}/zeltts/unitsynth.so)
file(GLOB_RECURSE installed LIST_DIRECTORIES false RELATIVE "${root}" "${root}/*")
list(FILTER installed EXCLUDE REGEX "/ZelTTSTargets-[a-z]+\\.cmake$")
list(SORT installed)
list(SORT expected)
if(NOT installed STREQUAL expected)
  zel_fail("installed:\n  ${installed}\nexpected:\n  ${expected}")
endif()

# The library's name and its links.
file(READ_SYMLINK "${root}/${LIBDIR}/libzeltts.so" link)
file(READ_SYMLINK "${root}/${LIBDIR}/libzeltts.so.${SOVERSION}" solink)
if(NOT link STREQUAL "libzeltts.so.${SOVERSION}" OR NOT solink STREQUAL "libzeltts.so.${VERSION}")
  zel_fail("version links: ${link}, ${solink}")
endif()

# Nothing of the build tree: no run path into it, no path to it in the
# files (debug information aside), and no run path at all but zeltts_say's
# own, relative one.
string(REGEX REPLACE "([][.+*?^$|()\\\\])" "\\\\\\1" source_dir "${SOURCE_DIR}")
string(REGEX REPLACE "([][.+*?^$|()\\\\])" "\\\\\\1" build_dir "${BUILD_DIR}")
set(tree "${source_dir}|${build_dir}")
set(elves ${LIBDIR}/libzeltts.so.${VERSION} ${LIBDIR}/libzeltts_log.so ${LIBDIR}/zeltts/unitsynth.so ${LIBDIR}/zeltts/letters.so
  ${BINDIR}/make_test_voice ${BINDIR}/nuut_compile ${BINDIR}/zelini_encode ${BINDIR}/zeltts_say)
foreach(file IN LISTS installed)
  set(path "${root}/${file}")
  if(IS_SYMLINK "${path}")
    continue()
  endif()
  if(file IN_LIST elves)
    execute_process(COMMAND ${READELF} -d "${path}" OUTPUT_VARIABLE dynamic RESULT_VARIABLE rc)
    string(REGEX MATCHALL "\\((RPATH|RUNPATH|SONAME)\\)[^\n]*\\[([^]\n]*)\\]" entries "${dynamic}")
    foreach(entry IN LISTS entries)
      if(entry MATCHES "SONAME.*\\[(.*)\\]")
        if(NOT CMAKE_MATCH_1 STREQUAL "libzeltts.so.${SOVERSION}" AND NOT CMAKE_MATCH_1 STREQUAL "libzeltts_log.so")
          zel_fail("${file}: SONAME ${CMAKE_MATCH_1}")
        endif()
      elseif(NOT file STREQUAL "${BINDIR}/zeltts_say" OR NOT entry MATCHES "\\[\\$ORIGIN/[^:]*\\]$")
        zel_fail("${file}: ${entry}")
      endif()
    endforeach()
    if(file MATCHES "libzeltts" AND NOT dynamic MATCHES "SONAME")
      zel_fail("${file} has no SONAME")
    endif()
    zel_run(ignored ${OBJCOPY} --strip-debug "${path}" "${WORK}/stripped")
    set(path "${WORK}/stripped")
  endif()
  # A sanitizer build names its sources in its reports.
  if(NOT SANITIZE)
    file(STRINGS "${path}" lines REGEX "${tree}")
    if(lines)
      zel_fail("${file} names the build tree: ${lines}")
    endif()
  endif()
endforeach()
file(REMOVE "${WORK}/stripped")

# The build ID is made when a program is linked: the run path zeltts_say
# has in the build tree is relative to it, so its build ID does not depend
# on where it was built. (CMake ends a run path it rewrites at install
# time with ':'.)
execute_process(COMMAND ${READELF} -d "${BUILD_DIR}/tools/zeltts_say" OUTPUT_VARIABLE dynamic)
string(REGEX MATCHALL "\\((RPATH|RUNPATH)\\)[^\n]*" paths "${dynamic}")
foreach(entry IN LISTS paths)
  if(NOT entry MATCHES "\\[\\$ORIGIN[^]:]*(:\\$ORIGIN[^]:]*)*:*\\]$")
    zel_fail("zeltts_say in the build tree: ${entry}")
  endif()
endforeach()

# A voice and its configuration: the installed language module and
# plug-in, audio made by the installed generator, and ini files encoded by
# the installed encoder. "Second" is the same voice under another name.
set(voice "${WORK}/voice")
zel_run(ignored "${root}/${BINDIR}/make_test_voice" -o "${voice}" -n test -r 16000
  -p "_,a,b,c,d,e,f,g,h,i,j,k,l,m,n,o,p,q,r,s,t,u,v,w,x,y,z")
file(WRITE "${voice}/lang.txt" "[Info]\nLanguage=Test\nLangID=9\nSubLangID=1\nCODEPAGE=1252\n")
file(WRITE "${voice}/voice.txt" "[Info]\nLanguage=Test\nSpeaker=Test\nSYNTH=1\nSAMPLING_RATE=16\nAGE=30\nGENDER=1\n")
foreach(ini lang voice)
  zel_run(ignored "${root}/${BINDIR}/zelini_encode" "${voice}/${ini}.txt" "${voice}/${ini}.ini")
endforeach()
set(data "Info=\"${voice}/voice.ini\" NlpEngine=\"Test\" SynthEngine=\"Unit\" Base=\"${voice}/test.nuul\" Coeff=\"${voice}/test.coef\" Database=\"${voice}/test.wav\" Freq=\"16000\"")
file(WRITE "${root}/${LIBDIR}/ZelTts.conf" "<?xml version=\"1.0\" encoding=\"UTF-8\"?>
<ZelTTS>
  <Languages>
    <Test XMLDefault=\"${root}/${LIBDIR}/zeltts/letters.so\" Info=\"${voice}/lang.ini\"/>
  </Languages>
  <Synthesizers>
    <Unit XMLDefault=\"${root}/${LIBDIR}/zeltts/unitsynth.so\"/>
  </Synthesizers>
  <SpeechFonts>
    <Test ${data}/>
    <Second ${data}/>
  </SpeechFonts>
</ZelTTS>
")
