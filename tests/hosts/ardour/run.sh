#!/usr/bin/env bash
# The real-host check in Ardour (Debian's 7.3, headless through its Lua session tool): for each
# plug-in format (LV2, VST3, VST 2.4) and a 2-, 6- and 8-channel track, it builds a session
# with an impulse on each channel in turn, reopens it, exports it and compares the export with
# the offline renderer's render of the same file (sessionaudio.py compare): equal within
# -120 dBFS, each channel on its side, latency compensated, the plug-in's settings as they were
# when the session was saved.
#
#   tests/hosts/ardour/run.sh [build folder, default build]
#
# Ardour sees this build's plug-ins only: HOME is a fresh folder holding copies of them, and
# LV2_PATH names the build's bundles. Ardour's tools sometimes crash while exiting, also
# without any plug-in; a run whose work is done (its last line printed, the export written)
# and which then crashes is reported as a host crash at exit and does not fail the check.
# Anything else (no plug-in, no export, a wrong export) fails it. Exit status 1 on failure.
set -uo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../../.." && pwd)"
build="$(cd "${1:-$root/build}" && pwd)"
artefacts="$build/src/plugin/Vendrasolith_artefacts/Release"
renderer="$build/src/cli/vendrasolith-render"

"$here/install-ardour.sh"
for needed in "$renderer" "$artefacts/VST/libVendrasolith.so" "$artefacts/VST3/Vendrasolith.vst3" "$artefacts/LV2/Vendrasolith-7.1.lv2"; do
  [ -e "$needed" ] || { echo "not built: $needed"; exit 1; }
done

work="$(mktemp -d /tmp/vendrasolith-ardour.XXXXXX)"
export HOME="$work/home"
export LV2_PATH="$artefacts/LV2"
export LXVST_PATH="$HOME/.lxvst"
mkdir -p "$HOME/.vst3" "$HOME/.lxvst" "$HOME/.config/ardour7/export"

# Ardour reads plug-ins it has scanned; a scan older than the plug-in's file counts as stale.
cp -r "$artefacts/VST3/Vendrasolith.vst3" "$HOME/.vst3/"
cp "$artefacts/VST/libVendrasolith.so" "$HOME/.lxvst/Vendrasolith.so"
find "$HOME/.vst3" "$HOME/.lxvst" -exec touch -d "-1 minute" {} +
LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -q -f "$HOME/.vst3/Vendrasolith.vst3"
LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst-scanner -q -f "$HOME/.lxvst/Vendrasolith.so"

preset=6f1d2c34-5a4b-4e1f-9c2d-7b8e9f0a1b2c
cat >"$HOME/.config/ardour7/export/vendrasolith-check.preset" <<PRESET
<?xml version="1.0" encoding="UTF-8"?>
<ExportPreset id="$preset" name="Vendrasolith check: 32-bit float WAV">
  <ExportFormat id="20b4ab09-6452-4cb3-bd66-b921cdbd2942"/>
  <ExportFilename>
    <Folder relative="1" path="export"/>
    <Field name="label" enabled="1"/>
    <Field name="session" enabled="0"/>
    <Field name="snapshot" enabled="0"/>
    <Field name="timespan" enabled="0"/>
    <Field name="revision" enabled="0"/>
    <Field name="time" enabled="0" value="T_None"/>
    <Field name="date" enabled="0" value="D_None"/>
  </ExportFilename>
</ExportPreset>
PRESET

# Runs one Ardour tool; its work is done when its last line says so. A crash leaves a core
# file, and its backtrace says whose code crashed: a frame in one of our plug-in binaries makes
# it the plug-in's failure, wherever it happened. A host crash after the work is done is noted
# and passes; one before it is retried (twice), since it says nothing about the plug-in.
# Returns 0 when the work was done.
run_tool() { # <log> <done line> <command…>
  local log="$1" done="$2"
  shift 2
  local attempt
  for attempt in 1 2 3; do
    local cores="${log%.log}-cores-$attempt"
    mkdir -p "$cores"
    (cd "$cores" && ulimit -c unlimited && exec timeout 300 "$@") >"$log" 2>&1
    local status=$?
    grep -v -e '^\[WARNING\]' -e '^\[ERROR\]: Ignored format' -e 'direct dispatch of call slot' -e 'Segmentation fault' "$log" | sed 's/^/    /'
    local core crashed=""
    core="$(ls "$cores"/core* 2>/dev/null | head -1)"
    if [ -n "$core" ]; then
      local frames
      frames="$(gdb -batch -ex bt /usr/lib/ardour7/luasession "$core" 2>/dev/null | grep '^#')"
      if grep -qi vendrasolith <<<"$frames"; then
        echo "    FAIL: the plug-in crashed (status $status):"
        sed 's/^/      /' <<<"$frames" | head -12
        return 1
      fi
      crashed="host"
      local where
      where="$(grep -v -E 'pthread_kill|raise|abort|malloc|_int_free|libc_|__GI_|operator new|operator delete|libstdc' <<<"$frames" | head -1 | sed -E 's/^#[0-9]+ +(0x[0-9a-f]+ in )?//')"
      echo "    the host crashed (status $status) in: ${where:-?}"
    fi
    if grep -qx "$done" "$log"; then
      [ "$status" -ne 0 ] && echo "    host crash at exit (status $status, no plug-in code in its backtrace) after the work was done: not the plug-in's failure"
      return 0
    fi
    if [ "$crashed" != host ]; then
      [ "$status" -eq 124 ] && echo "    FAIL: no end in 300 s" || echo "    FAIL: exit status $status before the work was done"
      return 1
    fi
    echo "    host crash (status $status, no plug-in code in its backtrace) before the work was done; attempt $attempt of 3"
  done
  echo "    FAIL: the host crashed in every attempt; nothing was checked"
  return 1
}

declare -A lv2_uri=([2]="https://quillbright.example/plugins/vendrasolith"
                    [6]="https://quillbright.example/plugins/vendrasolith-5.1"
                    [8]="https://quillbright.example/plugins/vendrasolith-7.1")
# Each channel heard from its own loudspeaker (Width 100 %), 6 dB down: a state that did not
# come back with the session would sound 6 dB louder.
angle=0 width=100 gain=-6
failures=()
for channels in 2 6 8; do
  input="$work/input-$channels"
  python3 "$here/sessionaudio.py" input "$input" "$channels"
  "$renderer" "$input/input.wav" "$input/rendered.wav" --angle "$angle" --width "$width" --gain "$gain" --bits 32f >/dev/null
  length="$(python3 "$here/sessionaudio.py" length "$channels")"
  for format in LV2 VST3 LXVST; do
    case "$format" in
      LV2) id="${lv2_uri[$channels]}" ;;
      *) id="Vendrasolith" ;;
    esac
    name="$format-$channels"
    session="$work/$name"
    echo "== $format, $channels-channel track"
    if run_tool "$work/$name-build.log" "session built" \
         ardour7-lua "$here/build-session.lua" "$session" "$name" "$channels" "$format" "$id" "Angle=$angle" "Width=$width" "Gain=$gain" \
       && python3 "$here/sessionaudio.py" place "$session" "$name" "$input" "$channels" \
       && run_tool "$work/$name-export.log" "session exported" \
         ardour7-lua "$here/export-session.lua" "$session" "$name" "$session/export" "$name" "$preset" "$length"; then
      exported="$(ls "$session"/export/*.wav 2>/dev/null | head -1)"
      if [ -z "$exported" ]; then
        echo "    FAIL: no exported file"
        failures+=("$name")
      elif ! python3 "$here/sessionaudio.py" compare "$exported" "$input/rendered.wav" "$channels"; then
        failures+=("$name")
      fi
    else
      failures+=("$name")
    fi
  done
done

echo
if [ ${#failures[@]} -eq 0 ]; then
  echo "Ardour check passed: every format and track width renders as the offline renderer does ($work)"
  exit 0
fi
echo "Ardour check FAILED: ${failures[*]} (logs and sessions in $work)"
exit 1
