#!/usr/bin/env bash
# Builds the demo variant of the program, pointed at the bundled demo of the hosted web
# application and at a local release store with a newer signed release, both served on
# 127.0.0.1, and runs it: the update is installed at start and the menu's restart item
# lights up. With a display the window opens there;
# without one the program runs under Xvfb for a few seconds and a screenshot is saved.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
port=${LOMIS_DEMO_PORT:-8765}
origin="http://127.0.0.1:$port"

scripts/deps.sh build run

demo=build/demo
release=build/demo/tools/lomis-release
configure() {
  cmake -S . -B "$demo" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLOMIS_BUILD_TESTS=OFF -DLOMIS_BUILD_BENCH=OFF \
    -DLOMIS_WEB_APP_URL="$origin/" \
    -DLOMIS_UPDATER_ENDPOINT="$origin/lomis-desktop-releases/desktop/latest.json" \
    -DLOMIS_UPDATER_INSECURE_TRANSPORT=ON "$@" >/dev/null
}

# A release store of the demo's own: a signing key made on this machine (the program
# trusts it), and release 1.5.0 of the program packed, signed and listed in latest.json.
configure
cmake --build "$demo" -j"$(nproc)" --target lomis-release
mkdir -p "$demo/keys"
[ -f "$demo/keys/demo.key" ] || "$release" keygen -W -p "$demo/keys/demo.pub" -s "$demo/keys/demo.key" >/dev/null
pubkey=$("$release" manifest --pubkey "$demo/keys/demo.pub")

site="$demo/site"
store="$site/lomis-desktop-releases/desktop"
rm -rf "$site" "$demo/release"
mkdir -p "$store" "$demo/release/LOMIS"
cp -r demo/. "$site/"
configure -DLOMIS_UPDATER_PUBKEY="$pubkey" -DLOMIS_VERSION=1.5.0
cmake --build "$demo" -j"$(nproc)" --target lomis
cp "$demo/src/lomis" "$demo/release/LOMIS/lomis"
"$release" pack "$demo/release/LOMIS" "$store/lomis-1.5.0.tar.gz"
"$release" sign -s "$demo/keys/demo.key" -m "$store/lomis-1.5.0.tar.gz" >/dev/null
"$release" manifest -o "$store/latest.json" --version 1.5.0 --platform "linux-$(uname -m)-app" \
  --url "$origin/lomis-desktop-releases/desktop/lomis-1.5.0.tar.gz" --signature "$store/lomis-1.5.0.tar.gz.minisig" \
  --notes "The demo's newer release." >/dev/null

# The program itself, version 0.0.3, installed into a bundle directory of its own: the
# update replaces that directory, and a restart starts the new version from it.
configure -DLOMIS_UPDATER_PUBKEY="$pubkey" -DLOMIS_VERSION=0.0.3
cmake --build "$demo" -j"$(nproc)" --target lomis
bundle="$root/$demo/bundle/LOMIS"
rm -rf "$bundle"
mkdir -p "$bundle"
cp "$demo/src/lomis" "$bundle/lomis"
program="$bundle/lomis"

# The desktop file, with Exec naming this build, so that `xdg-open lomis://...` reaches it.
data_home=${XDG_DATA_HOME:-$HOME/.local/share}
mkdir -p "$data_home/applications" "$data_home/icons/hicolor/128x128/apps"
sed "s|^Exec=@LOMIS_PROGRAM_PATH@ |Exec=\"$program\" |" packaging/com.lomis.desktop.desktop.in \
  >"$data_home/applications/com.lomis.desktop.desktop"
cp packaging/icons/128x128.png "$data_home/icons/hicolor/128x128/apps/com.lomis.desktop.png"
update-desktop-database "$data_home/applications"
xdg-mime default com.lomis.desktop.desktop x-scheme-handler/lomis

python3 -m http.server "$port" --bind 127.0.0.1 --directory "$site" >/dev/null 2>&1 &
server=$!
trap 'kill $server 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null && break
  sleep 0.1
done

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  "$program"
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
    wait $program 2>/dev/null || true' _ "$program" "$shot"
  echo "Screenshot: $shot"
fi
