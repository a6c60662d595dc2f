# zeltts_say as installed by install.prefix (staged prefix, configuration
# with the voices "Test" and "Second"): each failure is reported as what
# failed; the text is spoken from the command line, from a file and from
# standard input, into the format the output's name or --format asks for;
# --help, --version, -- and --list (also from a copy of the installation
# without configuration) say what a new user needs.
#
# -D: WORK PREFIX BINDIR

cmake_policy(VERSION 3.25)

set(root "${WORK}/stage${PREFIX}")
set(say "${root}/${BINDIR}/zeltts_say")
set(dir "${WORK}/zeltts_say")
file(REMOVE_RECURSE "${dir}")
file(MAKE_DIRECTORY "${dir}")
file(WRITE "${dir}/text.txt" "abc\n")
file(WRITE "${dir}/empty.txt" "")
set(failures "")

# check(STATUS STDERR_REGEX ARGS...): runs zeltts_say (or ${program} when
# set) in the work directory, with standard input from ${input} when set;
# leaves its standard output in `out`.
function(check status pattern)
  if(NOT program)
    set(program "${say}")
  endif()
  set(redirect "")
  if(input)
    set(redirect INPUT_FILE "${input}")
  endif()
  execute_process(COMMAND "${program}" ${ARGN} WORKING_DIRECTORY "${dir}" ${redirect} RESULT_VARIABLE rc
    OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(JOIN " " command ${ARGN})
  if(NOT rc STREQUAL status OR NOT err MATCHES "${pattern}")
    set(failures "${failures}zeltts_say ${command}: status ${rc}, wanted ${status}\n  ${out}${err}  wanted: ${pattern}\n"
      PARENT_SCOPE)
  endif()
  set(out "${out}" PARENT_SCOPE)
endfunction()

# expect(WHAT VALUE REGEX): a failure unless VALUE matches.
function(expect what value pattern)
  if(NOT value MATCHES "${pattern}")
    set(failures "${failures}${what}: \"${value}\", wanted ${pattern}\n" PARENT_SCOPE)
  endif()
endfunction()

# The first four bytes of a made file, in hexadecimal, and its size.
function(head_and_size name)
  if(NOT EXISTS "${dir}/${name}")
    set(failures "${failures}${name} was not made\n" PARENT_SCOPE)
    set(head "" PARENT_SCOPE)
    set(size 0 PARENT_SCOPE)
    return()
  endif()
  file(READ "${dir}/${name}" bytes LIMIT 4 HEX)
  file(SIZE "${dir}/${name}" length)
  set(head "${bytes}" PARENT_SCOPE)
  set(size "${length}" PARENT_SCOPE)
endfunction()

check(0 "^$" --list)
expect("--list" "${out}" "^Test\t[^\n]*\nSecond\t")
check(0 "^$" Test "abc" spoken.wav)
check(0 "^$" -f text.txt Second from_file.wav)
check(1 "no voice is named \"Nobody\"" Nobody "abc" nobody.wav)
check(1 "cannot read the text file missing.txt: No such file" -f missing.txt Test missing.wav)
check(1 "the text file empty.txt is refused \\(-10\\): it is empty" -f empty.txt Test refused_text.wav)
check(1 "cannot write no/such/dir/out.wav: No such file" Test "abc" no/such/dir/out.wav)
check(1 "cannot write .*: Is a directory" Test "abc" "${dir}")
check(2 "^usage:" Test)
foreach(made spoken.wav from_file.wav)
  file(SIZE "${dir}/${made}" size)
  if(size LESS 1000)
    string(APPEND failures "${made} holds ${size} bytes\n")
  endif()
endforeach()
# A refused call leaves no file behind.
foreach(left nobody.wav missing.wav refused_text.wav)
  if(EXISTS "${dir}/${left}")
    string(APPEND failures "${left} was left behind\n")
  endif()
endforeach()

# --help on standard output, --version with the version.
check(0 "^$" --help)
expect("--help" "${out}" "^usage: zeltts_say .*--format FORMAT.*--play.*--device N.*-v, --verbose")
check(0 "^$" --version)
expect("--version" "${out}" "^zeltts_say [0-9]+\\.[0-9]+\\.[0-9]+\n$")

# Every installed tool: --help on standard output with status 0, and
# --version.
foreach(tool zeltts_say zelini_encode nuut_compile make_test_voice zeltts_demo_voice)
  set(program "${root}/${BINDIR}/${tool}")
  check(0 "^$" --help)
  expect("${tool} --help" "${out}" "^usage: ${tool} ")
  check(0 "^$" --version)
  expect("${tool} --version" "${out}" "^${tool} [0-9]+\\.[0-9]+\\.[0-9]+\n$")
endforeach()
unset(program)

# The format: by the extension (any case), else WAV, or as --format says.
# "abc" makes the same samples each time: a WAV file holds 44 bytes of
# header more than the bare samples.
head_and_size(spoken.wav)
set(wav_size ${size})
set(samples_size 0)
math(EXPR samples_size "${wav_size} - 44")
set(riff "52494646")
set(snd "2e736e64")
foreach(case "out.au;;${snd}" "out.SND;;${snd}" "out.Wav;;${riff}" "no_extension;;${riff}" "out.mp3;;${riff}"
    "out.raw;;raw" "forced.wav;--format=raw;raw" "forced.bin;--format;au;${snd}" "forced.raw;--format;WAV;${riff}")
  list(POP_FRONT case name)
  list(POP_BACK case want)
  check(0 "^$" ${case} Test "abc" ${name})
  head_and_size(${name})
  if(want STREQUAL "raw")
    if(NOT size EQUAL samples_size OR head STREQUAL riff OR head STREQUAL snd)
      string(APPEND failures "${name}: ${size} bytes starting ${head}, wanted ${samples_size} bare samples\n")
    endif()
  elseif(NOT head STREQUAL want)
    string(APPEND failures "${name}: starts with ${head}, wanted ${want}\n")
  endif()
endforeach()
check(2 "unknown format \"mp3\"" --format mp3 Test "abc" refused.wav)

# -- ends the options: what follows is a voice, not an option.
check(1 "no voice is named \"-Test\"" -- -Test "abc" dash.wav)
check(2 "^usage:" -Test "abc" dash.wav)
check(0 "^$" --tags -- Test "-abc" dash.wav)

# -f - reads the text from standard input.
set(input "${dir}/text.txt")
check(0 "^$" -f - Second from_stdin.wav)
head_and_size(from_file.wav)
set(file_size ${size})
head_and_size(from_stdin.wav)
if(NOT size EQUAL file_size)
  string(APPEND failures "from_stdin.wav holds ${size} bytes, from_file.wav ${file_size}\n")
endif()
set(input "${dir}/empty.txt")
check(1 "no text on standard input" -f - Test empty.wav)
unset(input)

# --list with no voice: a copy of the program and the library with no
# configuration beside it says which configuration was read and where the
# library looks; nothing of the library's log unless -v asks for it.
file(GLOB_RECURSE libraries LIST_DIRECTORIES false "${root}/*/libzeltts.so*" "${root}/*/libzeltts_log.so")
list(GET libraries 0 library)
get_filename_component(libdir "${library}" DIRECTORY)
file(RELATIVE_PATH libdir "${root}" "${libdir}")
set(bare "${dir}/bare")
file(COPY ${libraries} DESTINATION "${bare}/${libdir}")
file(COPY "${say}" DESTINATION "${bare}/${BINDIR}")
set(program "${bare}/${BINDIR}/zeltts_say")
file(REAL_PATH "${bare}/${libdir}" where)
string(REGEX REPLACE "([][.+*?^$|()\\\\])" "\\\\\\1" where "${where}")
set(explained "no voice is installed\\.\nThe configuration read: \\[/usr/etc/ZelTts\\.conf\\] \\(it cannot be read: No such file or directory\\)\nWhere the library ${where}/libzeltts\\.so\\.[0-9.]+ looks for it, in order:\n  ${where}/libzeltts\\.so[.0-9]*\\.ini or else ${where}/libzeltts\\.ini \\(its value RootKey of section Kernel\n    names the configuration\\)\n  ${where}/ZelTts\\.conf\n  \\[/usr/etc/ZelTts\\.conf\\]\nzeltts_say -v --list tells why no voice is listed\\.\n$")
check(0 "^zeltts_say: ${explained}" --list)
expect("--list without voices" "${out}" "^$")
# -v: the log module beside the library writes the reason to standard error.
check(0 "^zeltts\\[[0-9]+\\]: Enumerator: error: the configuration \\[/usr/etc/ZelTts\\.conf\\] does not open, so no voice is installed: /usr/etc/ZelTts\\.conf: cannot open: No such file or directory\nzeltts_say: ${explained}"
  -v --list)
unset(program)

# The sound card: without OUT (or with --play) the text is spoken through
# ZelTTS_Speak, on the device --device names (0xFFFFFFFF: the default),
# here an ALSA null device. What the sound libraries print is not judged.
file(WRITE "${dir}/alsa.conf" "pcm.!default { type null }\n")
set(ENV{ALSA_CONFIG_PATH} "${dir}/alsa.conf")
check(0 ".*" Test "abc")
expect("speaking on the sound card" "${out}" "^$")
check(0 ".*" --play -f text.txt Second)
check(0 ".*" --device 0xFFFFFFFF Test "abc")
check(2 "--device takes a device number, not \"x\"" --device x Test "abc")
check(2 "--device chooses the sound card: it takes no OUT" --device 0 Test "abc" device.wav)
check(2 "^usage:" --play Test "abc" played.wav)
unset(ENV{ALSA_CONFIG_PATH})
if(EXISTS "${dir}/device.wav" OR EXISTS "${dir}/played.wav")
  string(APPEND failures "a refused call to the sound card made a file\n")
endif()

if(failures)
  message(FATAL_ERROR "${failures}")
endif()
