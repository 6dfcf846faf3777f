# Run with cmake -P: OBJDUMP, DLL, EXPORTS (the exact names the DLL must export, sorted,
# comma-separated).
# Reads the DLL's export and import tables back: it exports those names and nothing else, and
# imports from Windows' own DLLs only (the C++ runtime, libgcc and threads are linked in).
cmake_minimum_required(VERSION 3.22)
execute_process(COMMAND "${OBJDUMP}" -p "${DLL}" OUTPUT_VARIABLE dump RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} cannot read ${DLL}")
endif()

# The export names are listed after this heading, up to the next empty line.
set(heading "[Ordinal/Name Pointer] Table\n")
string(FIND "${dump}" "${heading}" start)
set(table "")
if(start GREATER -1)
  string(LENGTH "${heading}" length)
  math(EXPR start "${start} + ${length}")
  string(SUBSTRING "${dump}" ${start} -1 table)
  string(FIND "${table}" "\n\n" end)
  string(SUBSTRING "${table}" 0 ${end} table)
endif()
string(REGEX MATCHALL "\\[ *[0-9]+\\] [^\n]+" entries "${table}")
set(exported "")
foreach(entry IN LISTS entries)
  string(REGEX REPLACE "^\\[ *[0-9]+\\] " "" name "${entry}")
  list(APPEND exported "${name}")
endforeach()
list(SORT exported)
string(REPLACE "," ";" EXPORTS "${EXPORTS}")
if(NOT exported STREQUAL EXPORTS)
  message(FATAL_ERROR "${DLL} exports '${exported}', expected '${EXPORTS}'")
endif()

# Windows' own libraries, which every Windows installation has.
set(system_dlls advapi32 comctl32 comdlg32 crypt32 dwmapi gdi32 imm32 kernel32 msvcrt ole32 oleaut32
    opengl32 rpcrt4 setupapi shell32 shlwapi user32 uxtheme version winhttp wininet winmm ws2_32 wsock32
    dxgi d2d1 dwrite d3d11 shcore dbghelp iphlpapi netapi32 secur32 usp10 avrt mf mfplat)
string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
if(NOT imports)
  message(FATAL_ERROR "${DLL} has no import table")
endif()
foreach(import IN LISTS imports)
  string(REGEX REPLACE "^DLL Name: " "" dll "${import}")
  string(TOLOWER "${dll}" dll)
  string(REGEX REPLACE "\\.dll$" "" stem "${dll}")
  if(NOT stem IN_LIST system_dlls)
    message(FATAL_ERROR "${DLL} imports ${dll}, which is not a Windows system library")
  endif()
  message(STATUS "imports ${dll}")
endforeach()
message(STATUS "exports ${exported}")
