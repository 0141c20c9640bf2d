#!/bin/sh
# Runs inside run_in_display.sh and keeps its private display and session bus open for
# programs started from outside: writes what they need to reach them to ENV_FILE, then waits
# until STOP_FILE appears (ten minutes at most, so a lost test cannot leave it behind).
#   hold_session.sh ENV_FILE STOP_FILE
env_file=$1
stop_file=$2
{
  echo "DISPLAY=$DISPLAY"
  echo "DBUS_SESSION_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS"
  echo "XDG_RUNTIME_DIR=$XDG_RUNTIME_DIR"
  echo "GSETTINGS_BACKEND=$GSETTINGS_BACKEND"
  echo "WEBKIT_A11Y_BUS_ADDRESS=$WEBKIT_A11Y_BUS_ADDRESS"
} >"$env_file.partial"
mv "$env_file.partial" "$env_file"
tries=0
while [ ! -e "$stop_file" ] && [ "$tries" -lt 6000 ]; do
  sleep 0.1
  tries=$((tries + 1))
done
