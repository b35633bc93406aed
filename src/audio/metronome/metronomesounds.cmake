# Included by the audio library's CMakeLists after the `audio` target exists:
# renders the metronome's clicks and spoken counts at build time and compiles
# them into the library.

find_program(ARVOLIN_ESPEAK_NG espeak-ng REQUIRED)
find_program(ARVOLIN_SOX sox REQUIRED)

set(_metronome_generator ${CMAKE_CURRENT_LIST_DIR}/generatemetronomesounds.cmake)
set(_metronome_sounds_cpp ${CMAKE_CURRENT_BINARY_DIR}/metronome/metronomesounds.cpp)

add_custom_command(
  OUTPUT ${_metronome_sounds_cpp}
  COMMAND ${CMAKE_COMMAND}
          -DOUTPUT=${_metronome_sounds_cpp}
          -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/metronome/sounds
          -DESPEAK_NG=${ARVOLIN_ESPEAK_NG}
          -DSOX=${ARVOLIN_SOX}
          -P ${_metronome_generator}
  DEPENDS ${_metronome_generator}
  COMMENT "Rendering the metronome clicks and spoken counts"
  VERBATIM)

target_sources(audio PRIVATE ${_metronome_sounds_cpp})
