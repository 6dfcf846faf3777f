# Windows i686, cross-compiled with Debian's MinGW-w64 POSIX-thread compilers (the win32-thread
# ones have no std::mutex). Libraries are looked up in the MinGW sysroot and in the cache of
# cross-built dependencies (scripts/build-windows-deps.sh), never among the host's.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86)
set(VENDRASOLITH_MINGW_ARCH i686)
set(VENDRASOLITH_MINGW_TRIPLE i686-w64-mingw32)
include("${CMAKE_CURRENT_LIST_DIR}/MinGwCommon.cmake")

# SSE2 arithmetic, as on x86-64: the x87 unit's wider intermediates would round every sum
# differently from the other builds (every x86 processor Windows 8 and later run on has SSE2).
set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
