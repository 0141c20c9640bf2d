#!/usr/bin/env bash
# Builds the demo variant of the program, pointed at the bundled demo of the hosted web
# application served on 127.0.0.1, and runs it. With a display the window opens there;
# without one the program runs under Xvfb for a few seconds and a screenshot is saved.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
port=${LOMIS_DEMO_PORT:-8765}
origin="http://127.0.0.1:$port"

scripts/deps.sh build run

cmake -S . -B build/demo -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLOMIS_BUILD_TESTS=OFF -DLOMIS_BUILD_BENCH=OFF \
  -DLOMIS_WEB_APP_URL="$origin/" \
  -DLOMIS_UPDATER_ENDPOINT="$origin/lomis-desktop-releases/desktop/latest.json" \
  -DLOMIS_UPDATER_INSECURE_TRANSPORT=ON >/dev/null
cmake --build build/demo -j"$(nproc)" --target lomis

# The desktop file, with Exec naming this build, so that `xdg-open lomis://...` reaches it.
data_home=${XDG_DATA_HOME:-$HOME/.local/share}
mkdir -p "$data_home/applications" "$data_home/icons/hicolor/128x128/apps"
sed "s|^Exec=lomis |Exec=\"$root/build/demo/src/lomis\" |" packaging/com.lomis.desktop.desktop \
  >"$data_home/applications/com.lomis.desktop.desktop"
cp packaging/icons/128x128.png "$data_home/icons/hicolor/128x128/apps/com.lomis.desktop.png"
update-desktop-database "$data_home/applications"
xdg-mime default com.lomis.desktop.desktop x-scheme-handler/lomis

python3 -m http.server "$port" --bind 127.0.0.1 --directory demo >/dev/null 2>&1 &
server=$!
trap 'kill $server 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  sleep 0.1
done

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  build/demo/src/lomis
else
  shot="$root/build/demo/screenshot.png"
  rm -f "$shot"
  xvfb-run -a -s "-screen 0 1600x1000x24" bash -c '
    # A window manager, so the first window opens maximized as it does on a desktop.
    openbox >/dev/null 2>&1 &
    sleep 1
    "$1" & program=$!
    sleep 8
    import -window root "$2"
    kill $program 2>/dev/null
    wait $program 2>/dev/null || true' _ "$root/build/demo/src/lomis" "$shot"
  echo "Screenshot: $shot"
fi
