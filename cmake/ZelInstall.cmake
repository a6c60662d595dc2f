# What `cmake --install` puts under the prefix (DESTDIR is honoured):
#   lib/libzeltts.so*            the library with its SONAME and version links
#   lib/libzeltts_log.so         the log module, beside the library
#   include/zeltts/*.h           the public headers
#   lib/zeltts/unitsynth.so      the synthesizer plug-in
#   lib/zeltts/letters.so        the demo voice's language module (examples/letters)
#   bin/                         zeltts_say, zelini_encode, nuut_compile,
#                                make_test_voice and zeltts_demo_voice
#   lib/pkgconfig/zeltts.pc      for pkg-config
#   lib/cmake/ZelTTS/            for find_package(ZelTTS): ZelTTS::zeltts
#   share/doc/ZelTTS/            LICENSE and configuration.md
# ("lib" standing for CMAKE_INSTALL_LIBDIR). Nothing refers to the build
# tree: the installed files carry no build-tree run path, and the pkg-config
# file and the CMake package find the prefix from their own location, so an
# installed tree can be moved. Test helpers and stand-ins are not installed.

include(CMakePackageConfigHelpers)

set(ZELTTS_INSTALL_PLUGINDIR "${CMAKE_INSTALL_LIBDIR}/zeltts")
set(ZELTTS_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/ZelTTS")
set(ZELTTS_INSTALL_PKGCONFIGDIR "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
set(ZELTTS_INSTALL_TOOLS zeltts_say zelini_encode nuut_compile make_test_voice)

# zeltts_say finds the library through a run path relative to itself,
# unless the library goes to a directory the loader searches anyway: the
# platform's, and the compilers' own (the multiarch directory such as
# /usr/lib/x86_64-linux-gnu is only there).
set(zel_system_libdirs ${CMAKE_PLATFORM_IMPLICIT_LINK_DIRECTORIES} ${CMAKE_C_IMPLICIT_LINK_DIRECTORIES}
  ${CMAKE_CXX_IMPLICIT_LINK_DIRECTORIES})
if(CMAKE_LIBRARY_ARCHITECTURE)
  list(APPEND zel_system_libdirs /lib/${CMAKE_LIBRARY_ARCHITECTURE} /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE})
endif()
list(FIND zel_system_libdirs "${CMAKE_INSTALL_FULL_LIBDIR}" zel_system_libdir)
if(zel_system_libdir EQUAL -1)
  file(RELATIVE_PATH zel_bin_to_lib "${CMAKE_INSTALL_FULL_BINDIR}" "${CMAKE_INSTALL_FULL_LIBDIR}")
  set_target_properties(zeltts_say PROPERTIES INSTALL_RPATH "$ORIGIN/${zel_bin_to_lib}")
endif()

install(TARGETS zeltts EXPORT ZelTTSTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  FILE_SET HEADERS DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  INCLUDES DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(TARGETS unitsynth EXPORT ZelTTSTargets
  LIBRARY DESTINATION ${ZELTTS_INSTALL_PLUGINDIR})
# The library loads it from its own directory when the log is asked for.
install(TARGETS zeltts_log LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS ${ZELTTS_INSTALL_TOOLS}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(TARGETS letters LIBRARY DESTINATION ${ZELTTS_INSTALL_PLUGINDIR})
# The license and the configuration guide, with the documentation.
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE ${PROJECT_SOURCE_DIR}/docs/configuration.md
  DESTINATION ${CMAKE_INSTALL_DOCDIR})

# zeltts_demo_voice as installed: the paths from bin to the rest.
file(RELATIVE_PATH zel_bin_to_libdir "${CMAKE_INSTALL_FULL_BINDIR}" "${CMAKE_INSTALL_FULL_LIBDIR}")
file(RELATIVE_PATH zel_bin_to_plugins "${CMAKE_INSTALL_FULL_BINDIR}" "${CMAKE_INSTALL_FULL_LIBDIR}/zeltts")
set(ZEL_DEMO_MAKE_TEST_VOICE "$HERE/make_test_voice")
set(ZEL_DEMO_INI_ENCODE "$HERE/zelini_encode")
set(ZEL_DEMO_LETTERS "$(cd \"$HERE/${zel_bin_to_plugins}\" && pwd)/letters.so")
set(ZEL_DEMO_UNITSYNTH "$(cd \"$HERE/${zel_bin_to_plugins}\" && pwd)/unitsynth.so")
set(ZEL_DEMO_LIBDIR "$(cd \"$HERE/${zel_bin_to_libdir}\" && pwd)")
configure_file(${PROJECT_SOURCE_DIR}/tools/zeltts_demo_voice.sh.in ${CMAKE_CURRENT_BINARY_DIR}/zeltts_demo_voice.installed @ONLY)
install(PROGRAMS ${CMAKE_CURRENT_BINARY_DIR}/zeltts_demo_voice.installed RENAME zeltts_demo_voice
  DESTINATION ${CMAKE_INSTALL_BINDIR})

# CMake package: ZelTTS::zeltts, and ZelTTS::unitsynth for applications
# that write a configuration naming the plug-in.
install(EXPORT ZelTTSTargets NAMESPACE ZelTTS:: DESTINATION ${ZELTTS_INSTALL_CMAKEDIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/ZelTTSConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/ZelTTSConfig.cmake
  INSTALL_DESTINATION ${ZELTTS_INSTALL_CMAKEDIR}
  PATH_VARS ZELTTS_INSTALL_PLUGINDIR)
# The SONAME changes with the major version only.
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/ZelTTSConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/ZelTTSConfig.cmake ${CMAKE_CURRENT_BINARY_DIR}/ZelTTSConfigVersion.cmake
  DESTINATION ${ZELTTS_INSTALL_CMAKEDIR})

# pkg-config file: the prefix is found from the file's own directory.
foreach(dir IN ITEMS LIBDIR INCLUDEDIR)
  if(IS_ABSOLUTE "${CMAKE_INSTALL_${dir}}")
    set(ZELTTS_PC_${dir} "${CMAKE_INSTALL_${dir}}")
  else()
    set(ZELTTS_PC_${dir} "\${prefix}/${CMAKE_INSTALL_${dir}}")
  endif()
endforeach()
if(IS_ABSOLUTE "${ZELTTS_INSTALL_PKGCONFIGDIR}")
  set(ZELTTS_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
else()
  file(RELATIVE_PATH zel_pc_to_prefix "/prefix/${ZELTTS_INSTALL_PKGCONFIGDIR}" "/prefix")
  string(REGEX REPLACE "/$" "" zel_pc_to_prefix "${zel_pc_to_prefix}")
  set(ZELTTS_PC_PREFIX "\${pcfiledir}/${zel_pc_to_prefix}")
endif()
configure_file(${CMAKE_CURRENT_LIST_DIR}/zeltts.pc.in ${CMAKE_CURRENT_BINARY_DIR}/zeltts.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/zeltts.pc DESTINATION ${ZELTTS_INSTALL_PKGCONFIGDIR})
