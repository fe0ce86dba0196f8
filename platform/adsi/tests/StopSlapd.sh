#!/bin/bash
# Stops the slapd of StartSlapd.sh or StartConfigSlapd.sh and removes its
# state.
#
#   StopSlapd.sh STATE_DIR
set -uo pipefail
state=$1
# Only the slapd started with this state's configuration.
ours() { tr '\0' ' ' 2>/dev/null < "/proc/$1/cmdline" | grep -q -e "-f $state/slapd.conf" -e "-F $state/config"; }
if [ -f "$state/slapd.pid" ] && ours "$(cat "$state/slapd.pid")"; then
  pid=$(cat "$state/slapd.pid")
  kill "$pid" 2>/dev/null
  for wait in $(seq 1 50); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.2
  done
  ours "$pid" && kill -9 "$pid" 2>/dev/null
fi
rm -rf "$state"
exit 0
