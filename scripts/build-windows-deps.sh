#!/usr/bin/env bash
# Cross-builds the static libraries the Windows build links, from Debian's own source
# packages, into ~/.cache/vendrasolith/mingw-<arch> (or $VENDRASOLITH_WINDOWS_DEPS_ROOT/mingw-<arch>).
# A cache is keyed by the versions of the source packages: it is rebuilt only when one changes.
#
#   scripts/build-windows-deps.sh x86_64|i686
#
# zlib comes ready-built from Debian (libz-mingw-w64-dev). The renderer transforms with KISS FFT
# alone on Windows: FFTW would take most of the dependency time for the offline tools only.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
arch="${1:?usage: $0 x86_64|i686}"
case "$arch" in x86_64|i686) ;; *) echo "unknown architecture '$arch'" >&2; exit 2 ;; esac
triple="$arch-w64-mingw32"
root="${VENDRASOLITH_WINDOWS_DEPS_ROOT:-$HOME/.cache/vendrasolith}"
prefix="$root/mingw-$arch"
jobs="${VENDRASOLITH_JOBS:-2}"

# Source package, and a binary package of it whose version names the source's. libmysofa
# (the renderer's --hrtf) is optional: without its source the renderer builds without SOFA.
sources=(libogg:libogg-dev libvorbis:libvorbis-dev flac:libflac-dev libpng1.6:libpng-dev
         libjpeg-turbo:libjpeg62-turbo-dev kissfft:libkissfft-dev libmysofa:libmysofa-dev)
optional_sources=" libmysofa "

# The recipe (this script and the toolchain files) is part of the key: a changed recipe
# rebuilds the cache.
recipe="$(cat "$0" "$here"/../cmake/toolchains/*.cmake | sha1sum | cut -c1-12)"
key="recipe $recipe toolchain $($triple-g++-posix -dumpversion) zlib $(dpkg-query -W -f='${Version}' libz-mingw-w64-dev)"
for entry in "${sources[@]}"; do
  key+=" ${entry%%:*} $(apt-cache show --no-all-versions "${entry#*:}" | sed -n 's/^Version: //p' | head -1)"
done
if [ -f "$prefix/versions" ] && [ "$(cat "$prefix/versions")" = "$key" ]; then
  echo "Windows $arch dependencies are up to date in $prefix"
  exit 0
fi

sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
apt=(apt-get -o DPkg::Lock::Timeout=900)

work="$(mktemp -d)"
source_list=/etc/apt/sources.list.d/vendrasolith-deb-src.sources
cleanup() {
  rm -rf "$work"
  if [ -f "$source_list" ]; then $sudo rm -f "$source_list"; fi
}
trap cleanup EXIT

# The sources, fetched once for both architectures into $root/sources/<key hash>.
sources_dir="$root/sources/$(echo "$key" | sed 's/^recipe [^ ]* toolchain [^ ]* //' | sha1sum | cut -c1-12)"
if [ ! -f "$sources_dir/complete" ]; then
  echo "Fetching the dependencies' Debian source packages"
  # deb-src only for this call: the same suites as the machine's binary packages.
  printf 'Types: deb-src\nURIs: http://deb.debian.org/debian\nSuites: bookworm bookworm-updates\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n\nTypes: deb-src\nURIs: http://deb.debian.org/debian-security\nSuites: bookworm-security\nComponents: main\nSigned-By: /usr/share/keyrings/debian-archive-keyring.gpg\n' \
    | $sudo tee "$source_list" >/dev/null
  $sudo "${apt[@]}" update -qq
  rm -rf "$sources_dir"; mkdir -p "$sources_dir"
  for entry in "${sources[@]}"; do
    # A mirror may lag behind the newest security upload: fall back to the next version.
    name="${entry%%:*}" fetched=""
    for version in $(apt-cache showsrc --only-source "$name" | sed -n 's/^Version: //p' | sort -rV); do
      if (cd "$sources_dir" && "${apt[@]}" source -qq --only-source "$name=$version" >/dev/null 2>&1); then
        fetched="$version"
        break
      fi
      rm -rf "${sources_dir:?}/$name"[-_]*
    done
    if [ -z "$fetched" ]; then
      [[ "$optional_sources" == *" $name "* ]] || { echo "apt-get source $name failed" >&2; exit 1; }
      echo "  $name: no source on this mirror, left out"
      continue
    fi
    echo "  $name $fetched"
  done
  $sudo rm -f "$source_list"
  touch "$sources_dir/complete"
fi
source_of() { find "$sources_dir" -maxdepth 1 -mindepth 1 -type d -name "$1-*" | head -1; }

echo "Building Windows $arch dependencies into $prefix"
rm -rf "$prefix"
mkdir -p "$prefix/lib/pkgconfig" "$prefix/include"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/ccache}"

cmake_build() { # name, source dir, cmake options...
  local name="$1" src="$2"; shift 2
  local started=$SECONDS
  cmake -S "$src" -B "$work/$name" -G Ninja -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE="$here/../cmake/toolchains/mingw-$arch.cmake" \
    -DVENDRASOLITH_WINDOWS_DEPS="$prefix" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR="$prefix/lib" -DCMAKE_INSTALL_INCLUDEDIR="$prefix/include" \
    -DCMAKE_INSTALL_BINDIR="$prefix/bin" -DCMAKE_INSTALL_DATADIR="$prefix/share" -DCMAKE_INSTALL_DOCDIR="$prefix/share/doc" \
    -DCMAKE_INSTALL_MANDIR="$prefix/share/man" -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
    -DBUILD_SHARED_LIBS=OFF "$@" >"$work/$name.log" 2>&1 \
    && cmake --build "$work/$name" -j"$jobs" >>"$work/$name.log" 2>&1 \
    && cmake --install "$work/$name" >>"$work/$name.log" 2>&1 \
    || { tail -40 "$work/$name.log" >&2; echo "building $name for $arch failed" >&2; exit 1; }
  echo "  $name: $((SECONDS - started)) s"
}

# zlib, as Debian built it, with a pkg-config file of our own for the libraries that ask.
sysroot="/usr/$triple"
cat >"$prefix/lib/pkgconfig/zlib.pc" <<PC
Name: zlib
Description: zlib compression library (Debian's MinGW-w64 build)
Version: $(dpkg-query -W -f='${Version}' libz-mingw-w64-dev | sed 's/[-+].*//')
Libs: -L$sysroot/lib -lz
Cflags: -I$sysroot/include
PC

cd "$work" # some of the libraries' install rules resolve relative folders against it
cmake_build ogg "$(source_of libogg)" -DINSTALL_DOCS=OFF -DBUILD_TESTING=OFF
cmake_build vorbis "$(source_of libvorbis)" -DBUILD_TESTING=OFF
# Without stack protection: the static library would need libssp in every program that links it.
cmake_build flac "$(source_of flac)" -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_TESTING=OFF \
  -DBUILD_DOCS=OFF -DINSTALL_MANPAGES=OFF -DBUILD_CXXLIBS=OFF -DWITH_OGG=OFF \
  -DWITH_STACK_PROTECTOR=OFF -DWITH_FORTIFY_SOURCE=OFF
# A static FLAC must be declared so to its users, or its headers ask for the DLL's imports.
sed -i 's|^Cflags: \(.*\)$|Cflags: \1 -DFLAC__NO_DLL|' "$prefix/lib/pkgconfig/flac.pc"
cmake_build png "$(source_of libpng1.6)" -DPNG_SHARED=OFF -DPNG_STATIC=ON -DPNG_TESTS=OFF \
  -DPNG_EXECUTABLES=OFF -DPNG_BUILD_ZLIB=OFF -DSKIP_INSTALL_PROGRAMS=ON
cmake_build jpeg "$(source_of libjpeg-turbo)" -DENABLE_SHARED=OFF -DENABLE_STATIC=ON \
  -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF
# The framework's JPEG loader reads the library's internal header too.
cp "$(source_of libjpeg-turbo)/jpegint.h" "$prefix/include/"
cmake_build kissfft "$(source_of kissfft)" -DKISSFFT_DATATYPE=float -DKISSFFT_STATIC=ON \
  -DKISSFFT_TEST=OFF -DKISSFFT_TOOLS=OFF -DKISSFFT_PKGCONFIG=ON -DKISSFFT_OPENMP=OFF
if [ -n "$(source_of libmysofa)" ]; then
  cmake_build mysofa "$(source_of libmysofa)" -DBUILD_TESTS=OFF -DBUILD_STATIC_LIBS=ON \
    -DCODE_COVERAGE=OFF -DADDRESS_SANITIZE=OFF
fi

echo "$key" >"$prefix/versions"
