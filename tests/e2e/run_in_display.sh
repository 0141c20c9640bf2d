#!/bin/sh
# Runs one end-to-end test command on a private X display (Xvfb, 1920x1080, 24-bit) with a
# window manager (openbox: maximize and focus need one), a private D-Bus session bus that
# starts no services, and private runtime and configuration directories. Listing the tests
# needs none of it.
#   run_in_display.sh [--no-window-manager] COMMAND [ARGUMENTS...]
set -u

window_manager=openbox
if [ "${1:-}" = "--no-window-manager" ]; then
  window_manager=""
  shift
fi

for argument in "$@"; do
  if [ "$argument" = "--gtest_list_tests" ]; then exec "$@"; fi
done

if [ "${1:-}" = "--inside-session" ]; then
  shift
  if [ "${LOMIS_E2E_WINDOW_MANAGER:-}" = "" ]; then exec "$@"; fi
  # Openbox now and then exits at once on a loaded machine; a second or third start takes.
  wm_log=$(mktemp)
  wm_pid=""
  for attempt in 1 2 3; do
    openbox --sm-disable >/dev/null 2>"$wm_log" &
    wm_pid=$!
    tries=0
    until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; do
      tries=$((tries + 1))
      if [ "$tries" -gt 100 ] || ! kill -0 "$wm_pid" 2>/dev/null; then
        kill "$wm_pid" 2>/dev/null
        wait "$wm_pid" 2>/dev/null
        wm_pid=""
        break
      fi
      sleep 0.1
    done
    [ -n "$wm_pid" ] && break
  done
  if [ -z "$wm_pid" ]; then
    echo "run_in_display.sh: openbox did not start:" >&2
    cat "$wm_log" >&2
    rm -f "$wm_log"
    exit 1
  fi
  rm -f "$wm_log"
  "$@"
  status=$?
  kill "$wm_pid" 2>/dev/null
  wait "$wm_pid" 2>/dev/null
  exit "$status"
fi

missing=""
for tool in Xvfb $window_manager dbus-run-session xprop; do
  command -v "$tool" >/dev/null 2>&1 || missing="$missing $tool"
done
if [ -n "$missing" ]; then
  echo "run_in_display.sh: missing$missing (Debian packages: xvfb openbox dbus-bin x11-utils)" >&2
  exit 1
fi

private=$(mktemp -d)
chmod 700 "$private"
xvfb_pid=""
cleanup() {
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
  rm -rf "$private"
}
trap cleanup EXIT
trap 'exit 130' INT TERM

# -displayfd picks a free display without the race of probing for one.
Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$private/display" >/dev/null 2>&1 &
xvfb_pid=$!
tries=0
until grep -q . "$private/display" 2>/dev/null; do
  tries=$((tries + 1))
  if [ "$tries" -gt 100 ] || ! kill -0 "$xvfb_pid" 2>/dev/null; then
    echo "run_in_display.sh: Xvfb did not start" >&2
    exit 1
  fi
  sleep 0.1
done
DISPLAY=":$(head -n1 "$private/display")"
export DISPLAY
unset WAYLAND_DISPLAY

mkdir -m 700 "$private/runtime" "$private/config"
XDG_RUNTIME_DIR="$private/runtime"
XDG_CONFIG_HOME="$private/config"
GSETTINGS_BACKEND=memory
# The bus below has no accessibility service. A desktop has one; here the web process would
# complain on the error stream that it cannot reach it, so it is told there is none.
WEBKIT_A11Y_BUS_ADDRESS=
export XDG_RUNTIME_DIR XDG_CONFIG_HOME GSETTINGS_BACKEND WEBKIT_A11Y_BUS_ADDRESS

# A bus without service files: nothing (portals, accessibility, dconf) starts behind the
# test's back, so every test sees the same desktop.
cat >"$private/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$private/runtime</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF

LOMIS_E2E_WINDOW_MANAGER=$window_manager dbus-run-session --config-file="$private/bus.conf" -- \
  "$0" --inside-session "$@"
