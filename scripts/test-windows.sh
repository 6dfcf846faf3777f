#!/usr/bin/env bash
# The Windows stage of the tests: builds every Windows artefact (scripts/build-windows.sh) and
# the Windows tests, then runs them under Wine in a prefix inside build-windows/. Renders are
# compared with the Linux build's renderer, which scripts/build.sh makes in build/ (built here
# if it is missing).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
jobs="${VENDRASOLITH_JOBS:-$(nproc)}"

if [ ! -x "$root/build/src/cli/vendrasolith-render" ]; then
  "$root/scripts/install-deps.sh"
  cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$root/build" -j"$jobs" --target vendrasolith_render
fi

"$root/scripts/build-windows.sh" -DVENDRASOLITH_LINUX_RENDER="$root/build/src/cli/vendrasolith-render"

for arch in x86_64 i686; do
  started=$SECONDS
  cmake --build "$root/build-windows/$arch" -j"$jobs"
  echo "== Windows tests build ($arch): $((SECONDS - started)) s"
done

# Every test runs in the Wine prefix build-windows/wine-prefix; the editor's on a display of
# its own (xvfb-run).
status=0
for arch in x86_64 i686; do
  started=$SECONDS
  (cd "$root/build-windows/$arch" && ctest --output-on-failure -j"$jobs" --timeout 600) || status=1
  echo "== Windows tests ($arch): $((SECONDS - started)) s"
done
WINEPREFIX="$root/build-windows/wine-prefix" wineserver -k 2>/dev/null || true
exit $status
