#!/usr/bin/env bash
# Installs the Debian packages a task needs, only those that are missing.
#   scripts/deps.sh build|test|run [...]
set -euo pipefail

build=(cmake ninja-build g++ pkg-config libgtk-4-dev libwebkitgtk-6.0-dev libcurl4-openssl-dev libsodium-dev
       libarchive-dev nlohmann-json3-dev libidn2-dev libasio-dev libpng-dev libgtest-dev libgmock-dev
       libbenchmark-dev libx11-dev libssl-dev dpkg-dev file)
test=(curl xvfb xauth openbox dbus-bin dbus-daemon x11-utils nodejs minisign tar openssl clang-19 libclang-rt-19-dev
      desktop-file-utils appstream xdg-utils)
run=(xvfb xauth openbox imagemagick python3 desktop-file-utils xdg-utils libgtk-4-bin)

wanted=()
for group in "$@"; do
  case "$group" in
    build) wanted+=("${build[@]}") ;;
    test) wanted+=("${test[@]}") ;;
    run) wanted+=("${run[@]}") ;;
    *) echo "deps.sh: unknown group '$group'" >&2; exit 2 ;;
  esac
done

missing=()
for package in "${wanted[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$package")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
