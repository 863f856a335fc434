#!/bin/sh
# WebKitWebDriver starts this in place of the program, so that the suite can
# read the program's exit status (the tray's quit must end it with 0), which
# the driver itself never reports. The program dies with this script, so a
# driver that kills its "browser" never leaves a program behind.
# Every lock ends the page's web process, and WebDriver's session with it: the
# suite then reaches the same program again through the inspector address the
# driver gave it, which is noted here.
if [ -n "${TESSERA_E2E_INSPECTOR_FILE:-}" ]; then
  printf '%s\n' "${WEBKIT_INSPECTOR_SERVER:-}" >"$TESSERA_E2E_INSPECTOR_FILE"
fi
setpriv --pdeathsig KILL -- "$TESSERA_E2E_PROGRAM" "$@"
status=$?
if [ -n "${TESSERA_E2E_EXIT_FILE:-}" ]; then
  printf '%s\n' "$status" >"$TESSERA_E2E_EXIT_FILE"
fi
exit "$status"
