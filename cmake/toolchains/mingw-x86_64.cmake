# Windows x86_64, cross-compiled with Debian's MinGW-w64 POSIX-thread compilers (the win32-thread
# ones have no std::mutex). Libraries are looked up in the MinGW sysroot and in the cache of
# cross-built dependencies (scripts/build-windows-deps.sh), never among the host's.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(VENDRASOLITH_MINGW_ARCH x86_64)
set(VENDRASOLITH_MINGW_TRIPLE x86_64-w64-mingw32)
include("${CMAKE_CURRENT_LIST_DIR}/MinGwCommon.cmake")
