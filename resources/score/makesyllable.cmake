# cmake -DESPEAK=... -DSOX=... -DSTEM=... -DOUT_DIR=... -P makesyllable.cmake
#
# Speaks one syllable and stores it as 2-channel 44100 Hz Ogg Vorbis. Silence
# is trimmed at both ends so the sound starts on the note it is laid at; sox
# runs in repeatable mode so the same script always yields the same bytes.
include(${CMAKE_CURRENT_LIST_DIR}/syllables.cmake)

set(_text "")
foreach(_entry ${SCORE_SYLLABLES})
  string(REPLACE "|" ";" _fields "${_entry}")
  list(GET _fields 0 _stem)
  if(_stem STREQUAL STEM)
    list(GET _fields 1 _text)
    list(GET _fields 2 _pitch)
  endif()
endforeach()
if(_text STREQUAL "")
  message(FATAL_ERROR "no syllable named ${STEM}")
endif()

set(_spoken "${OUT_DIR}/.${STEM}.spoken.wav")
set(_trimmed "${OUT_DIR}/.${STEM}.trimmed.wav")
set(_out "${OUT_DIR}/${STEM}.ogg")

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE _rc ERROR_VARIABLE _err)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "${STEM}: ${ARGV0} failed (${_rc}): ${_err}")
  endif()
endfunction()

run(${ESPEAK} -v en-us -s 220 -p ${_pitch} -w ${_spoken} "${_text}")
run(${SOX} -R ${_spoken} -r 44100 -c 2 ${_trimmed}
    silence 1 0.005 -45d reverse silence 1 0.005 -45d reverse)
run(${SOX} -R ${_trimmed} -C 3 ${_out} fade t 0.002 -0 0.02 gain -n -6)
file(REMOVE ${_spoken} ${_trimmed})
