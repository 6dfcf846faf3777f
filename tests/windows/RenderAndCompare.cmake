# Run with cmake -P: renders the same thing with the Windows program under Wine and with the
# Linux program, then compares the two renders sample by sample.
#   WINE, WINDOWS_PROGRAM, LINUX_PROGRAM  the programs
#   ARGUMENTS   arguments of both, '|'-separated; @IN@ and @OUT@ stand for the input and output
#   WORK, NAME  where the files go, and their names' stem
#   PYTHON, SCRIPTS, LIMIT  the comparison (CompareRenders.py) and its limit in dB of peak
#   MAKE_INPUT  when set, the input is written first by MakeSurroundSignal.py
#   LINUX_ARGUMENTS  the Linux program's arguments, when they differ
cmake_minimum_required(VERSION 3.22)
file(MAKE_DIRECTORY "${WORK}")
set(input "${WORK}/${NAME}-input.wav")
if(MAKE_INPUT)
  execute_process(COMMAND "${PYTHON}" "${SCRIPTS}/MakeSurroundSignal.py" "${input}" RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "cannot write the test signal")
  endif()
endif()
if(NOT DEFINED LINUX_ARGUMENTS)
  set(LINUX_ARGUMENTS "${ARGUMENTS}")
endif()
string(REPLACE "|" ";" ARGUMENTS "${ARGUMENTS}")
string(REPLACE "|" ";" LINUX_ARGUMENTS "${LINUX_ARGUMENTS}")

function(render side program arguments drive)
  set(output "${WORK}/${NAME}-${side}.wav")
  file(REMOVE "${output}")
  string(REPLACE "@IN@" "${drive}${input}" arguments "${arguments}")
  string(REPLACE "@OUT@" "${drive}${output}" arguments "${arguments}")
  execute_process(COMMAND ${program} ${arguments} RESULT_VARIABLE result)
  if(NOT result EQUAL 0 OR NOT EXISTS "${output}")
    message(FATAL_ERROR "${side}: '${program} ${arguments}' failed (${result})")
  endif()
endfunction()

if(NOT EXISTS "${LINUX_PROGRAM}")
  message(FATAL_ERROR "the Linux program ${LINUX_PROGRAM} is not built (scripts/build.sh builds it)")
endif()
render(linux "${LINUX_PROGRAM}" "${LINUX_ARGUMENTS}" "")
render(windows "${WINE};${WINDOWS_PROGRAM}" "${ARGUMENTS}" "Z:")
execute_process(COMMAND "${PYTHON}" "${SCRIPTS}/CompareRenders.py" "${WORK}/${NAME}-windows.wav"
                        "${WORK}/${NAME}-linux.wav" "${LIMIT}" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the Windows render differs from the Linux one")
endif()
