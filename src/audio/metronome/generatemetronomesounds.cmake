# Script mode (cmake -P): renders the metronome clicks with sox and the spoken
# counts with espeak-ng as 16-bit stereo 44100 Hz PCM and writes them as C++
# arrays, so that the program carries them and never reads a sound file.
#
# Inputs: OUTPUT (the .cpp to write), WORK_DIR, ESPEAK_NG, SOX.

foreach(_var OUTPUT WORK_DIR ESPEAK_NG SOX)
  if(NOT ${_var})
    message(FATAL_ERROR "generatemetronomesounds: ${_var} is not set")
  endif()
endforeach()

file(MAKE_DIRECTORY ${WORK_DIR})

# -R: repeatable (fixed seeds), -D: no dither, so the same tools give the same bytes.
set(_pcm -r 44100 -c 2 -b 16 -e signed-integer -t raw)

function(_run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE _rc ERROR_VARIABLE _err OUTPUT_QUIET)
  if(NOT _rc EQUAL 0)
    string(REPLACE ";" " " _cmd "${ARGN}")
    message(FATAL_ERROR "generatemetronomesounds: '${_cmd}' failed (${_rc}): ${_err}")
  endif()
endfunction()

# A click is a short decaying sine burst, padded to a quarter of a second;
# the accented one is higher and louder.
_run(${SOX} -R -D -n ${_pcm} ${WORK_DIR}/tick.raw
     synth 0.03 sine 1760 fade h 0.001 0.03 0.029 pad 0 0.22)
_run(${SOX} -R -D -n ${_pcm} ${WORK_DIR}/tock.raw
     synth 0.03 sine 1320 fade h 0.001 0.03 0.029 vol 0.6 pad 0 0.22)

# Spoken counts, trimmed of leading and trailing silence so that each word
# starts on its beat and fits the half second the metronome gives it.
set(_words one two three four five six)
foreach(_word ${_words})
  _run(${ESPEAK_NG} -s 180 -w ${WORK_DIR}/${_word}.wav ${_word})
  _run(${SOX} -R -D ${WORK_DIR}/${_word}.wav ${_pcm} ${WORK_DIR}/${_word}.raw
       silence 1 0.005 0.5% reverse silence 1 0.005 0.5% reverse norm -1)
endforeach()

# Writes the file's little-endian 16-bit samples as an array of unsigned
# shorts (numeric values, so the host's byte order does not matter).
function(_append_array out name file)
  file(READ ${file} _hex HEX)
  string(LENGTH "${_hex}" _len)
  math(EXPR _bytes "${_len} / 2")
  math(EXPR _odd "${_bytes} % 2")
  if(_bytes EQUAL 0 OR _odd)
    message(FATAL_ERROR "generatemetronomesounds: ${file} holds ${_bytes} bytes, not whole samples")
  endif()
  math(EXPR _samples "${_bytes} / 2")
  string(REGEX REPLACE "([0-9a-f][0-9a-f])([0-9a-f][0-9a-f])" "0x\\2\\1," _body "${_hex}")
  set(_eight "0x....,0x....,0x....,0x....,0x....,0x....,0x....,0x....,")
  string(REGEX REPLACE "(${_eight}${_eight})" "\\1\n    " _body "${_body}")
  set(${out} "${${out}}\nconst unsigned short ${name}[${_samples}] = {\n    ${_body}\n};\n" PARENT_SCOPE)
  set(${name}_bytes ${_bytes} PARENT_SCOPE)
endfunction()

set(_src "// Generated at build time by generatemetronomesounds.cmake; do not edit.\n")
string(APPEND _src "#include \"metronomesounds.h\"\n")
_append_array(_src tick_data ${WORK_DIR}/tick.raw)
_append_array(_src tock_data ${WORK_DIR}/tock.raw)
string(APPEND _src "\nconst int tick_data_size = ${tick_data_bytes};\n")
string(APPEND _src "const int tock_data_size = ${tock_data_bytes};\n")
set(_pointers "")
set(_sizes "")
foreach(_word ${_words})
  _append_array(_src voice_${_word}_data ${WORK_DIR}/${_word}.raw)
  string(APPEND _pointers "voice_${_word}_data, ")
  string(APPEND _sizes "${voice_${_word}_data_bytes}, ")
endforeach()
string(APPEND _src "\nconst unsigned short* const voice_data[voice_data_count] = { ${_pointers}};\n")
string(APPEND _src "const int voice_data_sizes[voice_data_count] = { ${_sizes}};\n")

# Rewrite only on a change so that dependants are not rebuilt for nothing.
set(_tmp ${OUTPUT}.tmp)
file(WRITE ${_tmp} "${_src}")
file(COPY_FILE ${_tmp} ${OUTPUT} ONLY_IF_DIFFERENT)
file(REMOVE ${_tmp})
