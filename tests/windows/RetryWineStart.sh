#!/bin/sh
# Runs a test command whose programs run under Wine. Now and then Wine fails to start a
# program at all when others start in the same prefix at that moment ("Application could not
# be started", "ShellExecuteEx failed"): such a run says nothing of the program and is made
# again, up to three times. Any other outcome is the test's own.
log="$(mktemp)"
trap 'rm -f "$log"' EXIT
attempt=1
while :; do
  "$@" >"$log" 2>&1
  status=$?
  if [ "$status" -ne 0 ] && [ "$attempt" -lt 3 ] \
     && grep -q -e "Application could not be started" -e "ShellExecuteEx failed" "$log"; then
    echo "(Wine did not start the program on attempt $attempt; trying again)"
    attempt=$((attempt + 1))
    sleep 1
    continue
  fi
  cat "$log"
  exit "$status"
done
