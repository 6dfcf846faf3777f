# Shared by the MinGW-w64 toolchain files, which set VENDRASOLITH_MINGW_TRIPLE first.
set(CMAKE_C_COMPILER ${VENDRASOLITH_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VENDRASOLITH_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VENDRASOLITH_MINGW_TRIPLE}-windres)

if(NOT VENDRASOLITH_WINDOWS_DEPS)
  if(DEFINED ENV{VENDRASOLITH_WINDOWS_DEPS})
    set(VENDRASOLITH_WINDOWS_DEPS "$ENV{VENDRASOLITH_WINDOWS_DEPS}")
  elseif(DEFINED ENV{VENDRASOLITH_WINDOWS_DEPS_ROOT})
    # The root scripts/build-windows-deps.sh was given.
    set(VENDRASOLITH_WINDOWS_DEPS "$ENV{VENDRASOLITH_WINDOWS_DEPS_ROOT}/mingw-${VENDRASOLITH_MINGW_ARCH}")
  else()
    set(VENDRASOLITH_WINDOWS_DEPS "$ENV{HOME}/.cache/vendrasolith/mingw-${VENDRASOLITH_MINGW_ARCH}")
  endif()
endif()
# Try-compiles run in projects of their own: hand them the same settings.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VENDRASOLITH_WINDOWS_DEPS VENDRASOLITH_MINGW_TRIPLE VENDRASOLITH_MINGW_ARCH)

set(CMAKE_FIND_ROOT_PATH /usr/${VENDRASOLITH_MINGW_TRIPLE} "${VENDRASOLITH_WINDOWS_DEPS}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config reads the cross-built libraries' own .pc files and nothing of the host's.
set(ENV{PKG_CONFIG_LIBDIR} "${VENDRASOLITH_WINDOWS_DEPS}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_SYSROOT_DIR} "")

# Every binary carries its own C++ runtime, libgcc and threads, so that it needs nothing but
# Windows' own DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# Programs built for Windows run under Wine on this machine (try-runs, tests).
set(CMAKE_CROSSCOMPILING_EMULATOR wine)

# Release binaries ship without their symbol tables (a third of a DLL's size).
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")
set(CMAKE_SHARED_LINKER_FLAGS_RELEASE_INIT "-s")
set(CMAKE_MODULE_LINKER_FLAGS_RELEASE_INIT "-s")
