# Export lists: one file per shared library, one pattern a line.
#   name or glob          a C symbol (or data object) exported under that name
#   c++:pattern           a demangled C++ name, e.g. "c++:MSGQueue::*"
# The same file generates the linker version script and drives the
# export test (tests/exports), so the two can never disagree.

function(zel_read_exports listfile out_c out_cxx)
  file(STRINGS "${listfile}" lines)
  set(c_syms "")
  set(cxx_syms "")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" line)
    if(line STREQUAL "" OR line MATCHES "^#")
      continue()
    endif()
    if(line MATCHES "^c\\+\\+:(.*)$")
      list(APPEND cxx_syms "${CMAKE_MATCH_1}")
    else()
      list(APPEND c_syms "${line}")
    endif()
  endforeach()
  set(${out_c} "${c_syms}" PARENT_SCOPE)
  set(${out_cxx} "${cxx_syms}" PARENT_SCOPE)
endfunction()

# Attaches a version script generated from listfile to target.
function(zel_export_list target listfile)
  zel_read_exports("${listfile}" c_syms cxx_syms)
  set(script "{\n  global:\n")
  foreach(sym IN LISTS c_syms)
    string(APPEND script "    ${sym};\n")
  endforeach()
  if(cxx_syms)
    string(APPEND script "    extern \"C++\" {\n")
    foreach(sym IN LISTS cxx_syms)
      string(APPEND script "      ${sym};\n")
    endforeach()
    string(APPEND script "    };\n")
  endif()
  string(APPEND script "  local: *;\n};\n")
  set(out "${CMAKE_CURRENT_BINARY_DIR}/${target}.map")
  file(GENERATE OUTPUT "${out}" CONTENT "${script}")
  target_link_options(${target} PRIVATE "LINKER:--version-script=${out}")
  # The library's own calls of the functions it exports (the run-time
  # compatibility functions stricmp, strlwr, ...) stay inside it: a
  # program defining functions of those names does not replace them.
  target_link_options(${target} PRIVATE "LINKER:-Bsymbolic-functions")
  # clang links the sanitizer runtimes into programs only, so a fuzz
  # build's libraries leave their symbols to the program that loads them.
  if(NOT ZELTTS_FUZZ)
    target_link_options(${target} PRIVATE "LINKER:--no-undefined")
  endif()
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS "${listfile}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${listfile}")
endfunction()

# One area of the libraries (the foundation, audio, engine, the plug-in's
# core): every .cpp below dir (less the file names given after EXCLUDE),
# compiled once as the OBJECT library <name>_objects, and the target <name>,
# which hands those objects and the area's usage requirements (PUBLIC
# include directories and LIBS) to every target that links it, directly
# or through another area. A shared library linking an area therefore
# holds all of its code, exported functions included, and a test links
# the same objects. An area with no sources yet gets an empty translation
# unit.
function(zel_area name dir)
  cmake_parse_arguments(ARG "" "" "EXCLUDE;LIBS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  foreach(excluded IN LISTS ARG_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "/${excluded}$")
  endforeach()
  if(NOT srcs)
    set(stub "${CMAKE_CURRENT_BINARY_DIR}/empty_area.cpp")
    file(WRITE "${stub}" "// no sources yet\n")
    set(srcs "${stub}")
  endif()
  add_library(${name}_objects OBJECT ${srcs})
  target_include_directories(${name}_objects PUBLIC ${dir})
  target_link_libraries(${name}_objects PUBLIC ${ARG_LIBS})
  add_library(${name} INTERFACE)
  target_link_libraries(${name} INTERFACE ${name}_objects $<TARGET_OBJECTS:${name}_objects>)
endfunction()
