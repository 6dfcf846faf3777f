#!/bin/sh
# Runs a Windows program under Wine on a virtual display of its own: RunOnOwnDisplay.sh <program> [arguments].
# Wine's desktop belongs to the display of the process that started the prefix's server, so
# the server is restarted for the run (the test runs alone) and stopped after it.
wineserver -k 2>/dev/null
wineserver -w 2>/dev/null
xvfb-run -a -s "-screen 0 1024x768x24" wine "$@"
status=$?
wineserver -k 2>/dev/null
wineserver -w 2>/dev/null
exit $status
