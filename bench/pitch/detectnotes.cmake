# The note-detection tool and what it shares with the benchmarks and the
# tests (the computed singer and room sounds among them); built with the
# benchmarks, and with the tests when the benchmarks are off.
if(TARGET detect_notes)
  return()
endif()
add_library(notedetection STATIC
  ${CMAKE_CURRENT_LIST_DIR}/wavreader.cpp ${CMAKE_CURRENT_LIST_DIR}/wavreader.h
  ${CMAKE_CURRENT_LIST_DIR}/expectednotes.cpp ${CMAKE_CURRENT_LIST_DIR}/expectednotes.h
  ${CMAKE_CURRENT_LIST_DIR}/notedetectionrun.cpp ${CMAKE_CURRENT_LIST_DIR}/notedetectionrun.h
  ${CMAKE_CURRENT_LIST_DIR}/sungvoice.cpp ${CMAKE_CURRENT_LIST_DIR}/sungvoice.h
  ${CMAKE_CURRENT_LIST_DIR}/roomsounds.cpp ${CMAKE_CURRENT_LIST_DIR}/roomsounds.h
  ${CMAKE_CURRENT_LIST_DIR}/seededrandom.h)
target_include_directories(notedetection PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(notedetection PUBLIC pitch)
add_executable(detect_notes ${CMAKE_CURRENT_LIST_DIR}/detect_notes.cpp)
target_link_libraries(detect_notes PRIVATE notedetection)
set_target_properties(detect_notes PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bench)
