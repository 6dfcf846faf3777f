# Run with cmake -P: WINE, PROGRAM, WORK. The renderer reads and writes files whose folder and
# names are outside the local code page, and leaves no temporary behind.
cmake_minimum_required(VERSION 3.22)
set(folder "${WORK}/unicode-paths/Prüfung ñ 音")
file(REMOVE_RECURSE "${WORK}/unicode-paths")
file(MAKE_DIRECTORY "${folder}")

execute_process(COMMAND "${WINE}" "${PROGRAM}" --demo "Z:${folder}/démo.wav" --bits 16 RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR NOT EXISTS "${folder}/démo.wav")
  message(FATAL_ERROR "the demo was not written into ${folder} (${result})")
endif()
execute_process(COMMAND "${WINE}" "${PROGRAM}" "Z:${folder}/démo.wav" "Z:${folder}/binaural ü.flac" --layout stereo
                RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR NOT EXISTS "${folder}/binaural ü.flac")
  message(FATAL_ERROR "the demo in ${folder} was not rendered to a file there (${result})")
endif()

file(GLOB left_over "${folder}/.*part*")
if(left_over)
  message(FATAL_ERROR "temporaries left behind: ${left_over}")
endif()
