#!/usr/bin/env bash
# Packs what scripts/build-windows.sh made, with README.md and LICENSE, into
# dist/Vendrasolith-<version>-windows.zip.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="$root/build-windows/out"
version="$(sed -n 's/^project(Vendrasolith VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")"
name="Vendrasolith-$version-windows"

for f in Vendrasolith_32bit.dll Vendrasolith_64bit.dll vendrasolith-render.exe \
         Vendrasolith.vst3/Contents/x86-win/Vendrasolith.vst3 Vendrasolith.vst3/Contents/x86_64-win/Vendrasolith.vst3; do
  [ -f "$out/$f" ] || { echo "$out/$f is missing: run scripts/build-windows.sh first" >&2; exit 1; }
done

stage="$(mktemp -d)"
trap 'rm -rf "$stage"' EXIT
mkdir -p "$stage/$name"
cp -r "$out"/. "$stage/$name/"
cp "$root/README.md" "$root/LICENSE" "$stage/$name/"
mkdir -p "$root/dist"
rm -f "$root/dist/$name.zip"
(cd "$stage" && zip -qr -X "$root/dist/$name.zip" "$name")
echo "dist/$name.zip: $(stat -c %s "$root/dist/$name.zip") bytes"
