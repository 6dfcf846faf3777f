# Run with cmake -P: WINE, PREFIX. Sets the prefix up once; later runs find it ready. Either
# way it leaves one Wine server running for the tests after it: several programs started at
# once in a prefix without a server each start one, and Wine then now and then fails to start
# a program at all ("Application could not be started").
cmake_minimum_required(VERSION 3.22)
set(ENV{WINEPREFIX} "${PREFIX}")
if(NOT EXISTS "${PREFIX}/system.reg")
  execute_process(COMMAND "${WINE}" wineboot -i RESULT_VARIABLE result)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "wineboot -i failed (${result})")
  endif()
  execute_process(COMMAND wineserver -w)
  if(NOT EXISTS "${PREFIX}/system.reg")
    message(FATAL_ERROR "wineboot made no prefix in ${PREFIX}")
  endif()
endif()
# Stays a minute after its last program has ended. Its output goes nowhere: a server holding
# this script's pipes would keep it waiting as long as it runs.
execute_process(COMMAND sh -c "wineserver -p60 </dev/null >/dev/null 2>&1" RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  # A server left by a run that ended less than a minute ago refuses a second one: it is
  # ended, and a fresh one started, so that a repeated run starts as the first did.
  execute_process(COMMAND wineserver -k)
  execute_process(COMMAND wineserver -w)
  execute_process(COMMAND sh -c "wineserver -p60 </dev/null >/dev/null 2>&1" RESULT_VARIABLE result)
endif()
if(NOT result EQUAL 0)
  message(FATAL_ERROR "the Wine server did not start (${result})")
endif()
