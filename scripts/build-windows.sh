#!/usr/bin/env bash
# Cross-builds every Windows artefact on this Debian machine with MinGW-w64, into
# build-windows/<arch>/, and gathers them in build-windows/out/:
#   Vendrasolith_32bit.dll, Vendrasolith_64bit.dll   VST 2.4 (i686, x86-64)
#   Vendrasolith.vst3                                 VST3, Contents/x86-win and Contents/x86_64-win
#   vendrasolith-render.exe                           the offline renderer (x86-64)
# Installs what it needs first (scripts/install-deps.sh, scripts/install-windows-deps.sh) and
# cross-builds the static dependencies once (scripts/build-windows-deps.sh).
# Extra arguments go to both configure steps.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
jobs="${VENDRASOLITH_JOBS:-$(nproc)}"
out="$root/build-windows/out"

"$root/scripts/install-deps.sh"
"$root/scripts/install-windows-deps.sh"

timed() { # label, command...
  local label="$1" started=$SECONDS
  shift
  "$@"
  echo "== $label: $((SECONDS - started)) s"
}

configure() { # arch, extra arguments...
  local arch="$1"
  shift
  cmake -S "$root" -B "$root/build-windows/$arch" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/toolchains/mingw-$arch.cmake" \
    -DVENDRASOLITH_BUILD_BENCH=OFF -DVENDRASOLITH_BUILD_ARTWORK_TOOL=OFF \
    -DVENDRASOLITH_WINE_PREFIX="$root/build-windows/wine-prefix" "$@" >/dev/null
}

for arch in x86_64 i686; do
  timed "dependencies ($arch)" "$root/scripts/build-windows-deps.sh" "$arch"
done

for arch in x86_64 i686; do
  started=$SECONDS
  configure "$arch" "$@"
  targets=(Vendrasolith_VST Vendrasolith_VST3)
  [ "$arch" = x86_64 ] && targets+=(vendrasolith_render)
  cmake --build "$root/build-windows/$arch" -j"$jobs" --target "${targets[@]}"
  echo "== build ($arch): $((SECONDS - started)) s"
done

# One VST3 bundle holding both architectures.
rm -rf "$out"
mkdir -p "$out/Vendrasolith.vst3/Contents"
for arch in x86_64 i686; do
  artefacts="$root/build-windows/$arch/src/plugin/Vendrasolith_artefacts/Release"
  cp "$artefacts"/VST/Vendrasolith_*bit.dll "$out/"
  cp -r "$artefacts"/VST3/Vendrasolith.vst3/Contents/*-win "$out/Vendrasolith.vst3/Contents/"
done
cp "$root/build-windows/x86_64/src/cli/vendrasolith-render.exe" "$out/"
echo "Windows artefacts in $out:"
(cd "$out" && find . -type f | sort | while read -r f; do printf '  %-50s %8d bytes\n' "$f" "$(stat -c %s "$f")"; done)
