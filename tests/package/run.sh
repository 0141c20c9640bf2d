#!/usr/bin/env bash
# The program as a user gets it: the Debian package built, installed on this machine and
# used. The installed program shows a page of this test's own server (server.js), which also
# holds a signed newer release. Checks the installation and its desktop integration, a lomis:
# link opened with xdg-open, the self-update of the installed copy as root, the refused
# update of an unprivileged user, and the removal. Runs as root; removes the package and
# everything it started when it ends.
#   tests/package/run.sh BUILD_DIR
set -u

here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
if [ $# -ne 1 ]; then
  echo "usage: tests/package/run.sh BUILD_DIR" >&2
  exit 2
fi
build=$(mkdir -p "$1" && cd "$1" && pwd)

# Fixed: the program is built with this address in it.
port=39127
origin="http://127.0.0.1:$port"
package_file="$build/lomis_0.0.3_amd64.deb"
test_user=lomis-package-test
link='lomis://package-test/path?x=1'
app_dir=/opt/lomis
program=$app_dir/lomis
desktop_file=/usr/share/applications/com.lomis.desktop.desktop
export DEBIAN_FRONTEND=noninteractive
# Generous bounds for steps that only hang when something is badly wrong.
build_timeout=1800
apt_timeout=600

passed=0
failed=0
work=""
server_pid=""
created_user=""
other_tmp=""
process_groups=()
stop_files=()
finished=""

pass() {
  echo "PASS $1"
  passed=$((passed + 1))
}

fail() {
  echo "FAIL $1"
  failed=$((failed + 1))
}

# Prints the end of each named file, indented, under a FAIL line.
show() {
  for file in "$@"; do
    [ -s "$file" ] || continue
    echo "  --- ${file#"$work"/}"
    tail -n 15 "$file" | sed 's/^/  /'
  done
}

# check WHAT COMMAND...: one PASS/FAIL line for whether COMMAND succeeds.
check() {
  local what=$1
  shift
  if "$@"; then pass "$what"; else fail "$what"; fi
}

# logged LOG COMMAND...: COMMAND with its output kept in LOG.
logged() {
  local log=$1
  shift
  "$@" >"$log" 2>&1
}

# check_equal WHAT EXPECTED ACTUAL
check_equal() {
  if [ "$2" = "$3" ]; then
    pass "$1"
  else
    fail "$1: expected '$2', got '$3'"
  fi
}

# wait_until SECONDS COMMAND...: whether COMMAND succeeded before the time ran out.
wait_until() {
  local deadline=$((SECONDS + $1))
  shift
  until "$@"; do
    [ "$SECONDS" -ge "$deadline" ] && return 1
    sleep 0.2
  done
}

# Ends the run early: the checks after this one cannot be made.
abort() {
  fail "$1"
  shift
  show "$@"
  exit 1
}

reported() { grep -qxF -- "$1" "$work/state/reports" 2>/dev/null; }

# wait_for_report WHAT LINE SECONDS: one check that the page reported LINE in time.
wait_for_report() {
  if wait_until "$3" reported "$2"; then
    pass "$1"
  else
    fail "$1: the page did not report '$2' within $3 s"
    show "$work/state/reports" "$current_log"
  fi
}

# The text after "PREFIX " of the first report line that starts with it, once there is one.
first_report() { grep -m1 "^$1 " "$work/state/reports" 2>/dev/null | cut -d' ' -f2-; }
has_report() { [ -n "$(first_report "$1")" ]; }

group_alive() { kill -0 -- "-$1" 2>/dev/null; }

# Stops a process group started by start_group: TERM, then KILL after ten seconds.
stop_group() {
  group_alive "$1" || return 0
  kill -TERM -- "-$1" 2>/dev/null
  wait_until 10 eval "! group_alive $1" && return 0
  kill -KILL -- "-$1" 2>/dev/null
  wait_until 5 eval "! group_alive $1"
}

# start_group LOG COMMAND...: COMMAND in a session and process group of its own, so that
# everything it starts, a restarted program included, can be found and ended. Sets
# started_group.
start_group() {
  local log=$1
  shift
  setsid "$@" >"$log" 2>&1 </dev/null &
  started_group=$!
  process_groups+=("$started_group")
}

package_installed() { dpkg-query -W -f='${Status}' lomis 2>/dev/null | grep -q "install ok installed"; }

cleanup() {
  trap - EXIT INT TERM
  # An exit before the last check, whatever its cause, is a failed run.
  [ -n "$finished" ] || [ "$failed" -ne 0 ] || fail "the run ends early, before its last check"
  for stop_file in "${stop_files[@]}"; do touch "$stop_file" 2>/dev/null; done
  for group in "${process_groups[@]}"; do stop_group "$group"; done
  if [ -n "$server_pid" ]; then
    kill "$server_pid" 2>/dev/null
    wait "$server_pid" 2>/dev/null
  fi
  if package_installed || dpkg-query -W lomis >/dev/null 2>&1; then
    timeout "$apt_timeout" apt-get purge -y lomis >/dev/null 2>&1 || echo "run.sh: could not purge the lomis package" >&2
  fi
  if [ -n "$created_user" ]; then userdel "$created_user" >/dev/null 2>&1; fi
  if [ -n "$work" ]; then rm -rf "$work"; fi
  if [ -n "$other_tmp" ]; then rm -rf "$other_tmp"; fi
  echo "$passed passed, $failed failed"
  if [ "$failed" -ne 0 ]; then exit 1; fi
  exit 0
}
trap cleanup EXIT
trap 'fail "the run ends early: interrupted"; exit 1' INT TERM

# ---- preconditions

[ "$(id -u)" -eq 0 ] || abort "the test runs as root (it installs and removes the lomis package)"
missing=""
for tool in cmake ninja node minisign base64 Xvfb openbox dbus-run-session xprop xdg-mime xdg-open \
  update-desktop-database desktop-file-validate apt-get dpkg-query runuser useradd userdel setsid timeout \
  sha256sum cmp; do
  command -v "$tool" >/dev/null 2>&1 || missing="$missing $tool"
done
[ -z "$missing" ] || abort "tools present (missing:$missing)"
if (exec 3<>"/dev/tcp/127.0.0.1/$port") 2>/dev/null; then
  abort "port $port is free for the test server (something already listens there)"
fi
if package_installed; then timeout "$apt_timeout" apt-get purge -y lomis >/dev/null 2>&1; fi

work=$(mktemp -d /tmp/lomis-package-test.XXXXXX)
# The unprivileged user reaches its own folders and the session scripts in here.
chmod 711 "$work"
mkdir -p "$work/state" "$work/logs" "$work/stage" "$work/published" "$work/bin"
cp "$source_dir/tests/e2e/run_in_display.sh" "$here/hold_session.sh" "$work/bin/"
chmod 755 "$work/bin"/*
current_log=/dev/null

# ---- builds: the 0.0.3 package, and release 1.5.0 packed, signed and listed

# The key is kept with the build: a new one on every run would change what the program is
# built with and rebuild more of it.
keys="$build/package-test-keys"
mkdir -p "$keys"
if [ ! -f "$keys/release.key" ]; then
  minisign -G -W -p "$keys/release.pub" -s "$keys/release.key" >"$work/logs/keygen.log" 2>&1 ||
    abort "a release signing key is made" "$work/logs/keygen.log"
fi
pubkey=$(base64 -w0 "$keys/release.pub")

configure() {
  cmake -S "$source_dir" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DLOMIS_BUILD_TESTS=OFF \
    -DLOMIS_BUILD_BENCH=OFF -DLOMIS_VERSION="$1" -DLOMIS_WEB_APP_URL="$origin/" \
    -DLOMIS_UPDATER_ENDPOINT="$origin/releases/latest.json" -DLOMIS_UPDATER_INSECURE_TRANSPORT=ON \
    -DLOMIS_UPDATER_PUBKEY="$pubkey"
}

log=$work/logs/build-0.0.3.log
rm -f "$package_file"
{ configure 0.0.3 && timeout "$build_timeout" cmake --build "$build" -j2 --target package; } >"$log" 2>&1 ||
  abort "the 0.0.3 package builds" "$log"
[ -f "$package_file" ] || abort "the build writes $package_file" "$log"
pass "the 0.0.3 package builds"

log=$work/logs/build-1.5.0.log
release_tool=$build/tools/lomis-release
archive=$work/published/lomis-1.5.0.tar.gz
{
  configure 1.5.0 &&
    timeout "$build_timeout" cmake --build "$build" -j2 --target lomis lomis-release &&
    DESTDIR="$work/stage" cmake --install "$build" --component application &&
    "$release_tool" pack "$work/stage$app_dir" "$archive" &&
    "$release_tool" sign -s "$keys/release.key" -m "$archive" &&
    "$release_tool" manifest -o "$work/published/latest.json" --version 1.5.0 --platform "linux-$(uname -m)-app" \
      --url "$origin/releases/lomis-1.5.0.tar.gz" --signature "$archive.minisig" --notes "The package test's release."
} >"$log" 2>&1 || abort "release 1.5.0 builds, is staged, packed, signed and listed" "$log"
staged_program=$work/stage$app_dir/lomis
[ -x "$staged_program" ] || abort "staging release 1.5.0 gives $staged_program" "$log"
pass "release 1.5.0 builds, is staged, packed, signed and listed"

# ---- the server and the desktop sessions

node "$here/server.js" "$port" "$here/page.html" "$work/state" >"$work/logs/server.log" 2>&1 &
server_pid=$!
wait_until 10 grep -q listening "$work/logs/server.log" || abort "the test server starts on $origin" "$work/logs/server.log"

# Clean home and XDG folders: only the system's databases can name a handler.
clean_env() {
  local home=$1
  mkdir -p "$home/config" "$home/data" "$home/cache" "$home/tmp"
  echo "HOME=$home" "XDG_CONFIG_HOME=$home/config" "XDG_DATA_HOME=$home/data" "XDG_CACHE_HOME=$home/cache" \
    "TMPDIR=$home/tmp" "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin"
}

# start_session NAME [runuser -u USER --]: a private display, window manager and session
# bus (run_in_display.sh) that stays open until its stop file appears. Sets session_env to
# what a program started later needs to reach them.
start_session() {
  local name=$1
  shift
  local folder=$work/sessions/$name
  mkdir -p "$folder"
  [ $# -eq 0 ] || chown "$test_user:" "$folder"
  stop_files+=("$folder/stop")
  start_group "$work/logs/session-$name.log" "$@" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/nonexistent \
    sh "$work/bin/run_in_display.sh" sh "$work/bin/hold_session.sh" "$folder/env" "$folder/stop"
  if ! wait_until 30 test -f "$folder/env"; then
    abort "the private display and session bus '$name' start" "$work/logs/session-$name.log"
  fi
  mapfile -t session_env <"$folder/env"
}

# launch LOG [runuser -u USER --] ENVIRONMENT...: the installed program, in a group of its own.
launch() {
  current_log=$1
  shift
  : >"$work/state/reports"
  # An action meant for a program that had already ended must not reach this one.
  rm -f "$work/state/command"
  start_group "$current_log" "$@" "$program"
  program_group=$started_group
}

# Asks the page for an action (restart, exit, update).
send_command() { echo "$1" >"$work/state/command"; }

# Asks the program to end and waits for everything it started to end.
end_program() {
  send_command exit
  if wait_until 20 eval "! group_alive $program_group"; then return 0; fi
  fail "the program ends when its page asks it to"
  stop_group "$program_group"
}

leftovers_in_opt() { find /opt -mindepth 1 -maxdepth 1 -name ".lomis.*" | sort; }

# ---- 1. installation

log=$work/logs/install.log
if timeout "$apt_timeout" apt-get install -y "$package_file" >"$log" 2>&1 ||
  { timeout "$apt_timeout" apt-get update -qq >>"$log" 2>&1 && timeout "$apt_timeout" apt-get install -y "$package_file" >>"$log" 2>&1; }; then
  pass "apt-get install of the 0.0.3 package resolves its dependencies and succeeds"
else
  abort "apt-get install of the 0.0.3 package resolves its dependencies and succeeds" "$log"
fi

check "$program is an executable file" test -f "$program" -a -x "$program" -a ! -L "$program"
check_equal "/usr/bin/lomis links to $program" "$program" "$(readlink /usr/bin/lomis)"
check "$desktop_file exists and is valid" desktop-file-validate "$desktop_file"
check "the desktop entry runs $program with the link" grep -qxF "Exec=$program %u" "$desktop_file"
check "the desktop entry handles lomis: links" grep -qxF "MimeType=x-scheme-handler/lomis;" "$desktop_file"
icons=$(find /usr/share/icons/hicolor -path "*/apps/com.lomis.desktop.*" | wc -l)
check "the icons are installed under /usr/share/icons/hicolor (found $icons)" test "$icons" -gt 0
check "the metainfo is installed" test -s /usr/share/metainfo/com.lomis.desktop.metainfo.xml

# Owner and permissions of the program's folder and file: other users of the machine run it.
app_modes() { stat -c '%U:%G %a %n' "$app_dir" "$program"; }
modes_installed=$(app_modes)

handler_query() {
  # shellcheck disable=SC2046
  env -i $(clean_env "$1") xdg-mime query default x-scheme-handler/lomis 2>/dev/null
}
check_equal "xdg-mime names the program as the handler of lomis: links" "com.lomis.desktop.desktop" \
  "$(handler_query "$work/xdg-query")"

# ---- 2. the installed program on a desktop, and a lomis: link opened with xdg-open

start_session root
read -r -a root_env <<<"$(clean_env "$work/root-home")"
launch "$work/logs/program-links.log" env -i "${session_env[@]}" "${root_env[@]}"
wait_for_report "the installed program shows the page, which reports version 0.0.3" "started 0.0.3" 60
check_equal "before any link, the page's current links are null" "null" "$(first_report current)"

read -r -a opener_env <<<"$(clean_env "$work/xdg-open")"
env -i "${session_env[@]}" "${opener_env[@]}" timeout 60 xdg-open "$link" >"$work/logs/xdg-open.log" 2>&1
opened=$?
check_equal "xdg-open of the link hands it over and ends with status 0" 0 "$opened"
[ "$opened" -eq 0 ] || show "$work/logs/xdg-open.log"
wait_for_report "the running program's page hears the link once" "link [\"$link\"]" 20
wait_for_report "the page's current links are then the link" "current-after-link [\"$link\"]" 10
sleep 1
check_equal "exactly one link event reached the page" 1 "$(grep -c '^link ' "$work/state/reports")"
end_program

# ---- 3. self-update of the installed copy, as root

cp -r "$work/published" "$work/state/releases"
launch "$work/logs/program-update.log" env -i "${session_env[@]}" "${root_env[@]}"
wait_for_report "the installed 0.0.3 program starts with release 1.5.0 in the store" "started 0.0.3" 60
if wait_until 90 cmp -s "$program" "$staged_program"; then
  pass "the automatic check at start installs 1.5.0 over $app_dir"
else
  fail "the automatic check at start installs 1.5.0 over $app_dir: $program is not the staged 1.5.0 file after 90 s"
  show "$work/state/requests.log" "$current_log"
fi
send_command restart
wait_for_report "the program restarted from its page reports version 1.5.0" "started 1.5.0" 60
check "$program is byte for byte the staged 1.5.0 program" cmp "$program" "$staged_program"
check_equal "the update leaves no hidden copies in /opt" "" "$(leftovers_in_opt)"
check_equal "the updated $app_dir keeps the owner and permissions the package gave it" "$modes_installed" "$(app_modes)"
end_program

# ---- 4. an unprivileged user's update of the installation it may not change

# Every file the package installed, taken while it is installed; folders it shares with other
# packages stay.
package_files() {
  dpkg-query -L lomis | while read -r path; do
    if [ -e "$path" ] || [ -L "$path" ]; then [ -d "$path" ] && [ ! -L "$path" ] || echo "$path"; fi
  done
}

# check_removed WHEN FILE_LIST: the package's files, the program's folder and the command
# are gone.
check_removed() {
  local left=""
  while read -r path; do
    if [ -e "$path" ] || [ -L "$path" ]; then left="$left $path"; fi
  done <"$2"
  check_equal "$1: every file the package installed is gone" "" "${left# }"
  check "$1: $app_dir is gone" test ! -e "$app_dir"
  check "$1: /usr/bin/lomis is gone" test ! -e /usr/bin/lomis -a ! -L /usr/bin/lomis
  check_equal "$1: no hidden copies are left in /opt" "" "$(leftovers_in_opt)"
}

package_files >"$work/files-updated"
check "apt-get remove of the self-updated installation succeeds" logged "$work/logs/remove-updated.log" timeout "$apt_timeout" apt-get remove -y lomis
check_removed "removal after a self-update" "$work/files-updated"
check "the 0.0.3 package installs again" logged "$work/logs/reinstall.log" timeout "$apt_timeout" apt-get install -y "$package_file"

opt_listing() { find /opt -mindepth 1 -maxdepth 1 | sort; }
app_checksums() { (cd "$app_dir" && find . -printf '%y %m %p\n' | sort && find . -type f -exec sha256sum {} + | sort -k2); }
app_before=$(app_checksums)
opt_before=$(opt_listing)

if ! id -u "$test_user" >/dev/null 2>&1; then
  useradd --system --user-group --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$test_user" ||
    abort "a system user $test_user is created"
  created_user=$test_user
fi
user_home=$work/user-home
mkdir -p "$user_home" "$work/user-bin"
read -r -a user_env <<<"$(clean_env "$user_home")"
chown -R "$test_user:" "$user_home"
pkexec_record=$user_home/pkexec-calls
# Records the call, then lets the real pkexec decide: without a polkit daemon it refuses.
cat >"$work/user-bin/pkexec" <<EOF
#!/bin/sh
printf '%s\n' "\$*" >>"$pkexec_record"
exec /usr/bin/pkexec "\$@"
EOF
chmod 755 "$work/user-bin" "$work/user-bin/pkexec"
check "pkexec is installed with the package" test -u /usr/bin/pkexec

# The program's working folders go to the user's temporary folder: once on /opt's file system,
# and once on another one (a tmpfs, as /tmp is on many systems), where no rename reaches /opt.
other_tmp=$(mktemp -d /dev/shm/lomis-package-test.XXXXXX)
chown "$test_user:" "$other_tmp"
temp_cases=("on /opt's file system|$user_home/tmp" "on another file system|$other_tmp")
if [ "$(stat -c %d "$other_tmp")" = "$(stat -c %d /opt)" ]; then
  fail "the temporary folder $other_tmp is on another file system than /opt (it is not: that case tests nothing)"
  temp_cases=("${temp_cases[0]}")
fi

start_session user runuser -u "$test_user" --
for temp_case in "${temp_cases[@]}"; do
  where=${temp_case%%|*}
  temp=${temp_case#*|}
  # The wrapper runs as the user and must be able to write the record.
  : >"$pkexec_record"
  chown "$test_user:" "$pkexec_record"
  launch "$work/logs/program-user-${temp##*/}.log" runuser -u "$test_user" -- env -i "${session_env[@]}" \
    "${user_env[@]}" TMPDIR="$temp" PATH="$work/user-bin:/usr/local/bin:/usr/bin:/bin"
  wait_for_report "the program started by $test_user (temporary folder $where) reports version 0.0.3" "started 0.0.3" 60
  send_command update
  if wait_until 120 has_report update; then
    check_equal "temporary folder $where: the user's update fails with the installation's error" \
      "error Failed to move the new app into place" "$(first_report update)"
  else
    fail "temporary folder $where: the user's update fails with the installation's error: no answer within 120 s"
    show "$work/state/reports" "$current_log"
  fi
  end_program
  check "temporary folder $where: the update asked pkexec to run the replacement" grep -q '^/bin/sh -c ' "$pkexec_record"
  check_equal "temporary folder $where: $app_dir is byte for byte what the package installed" "$app_before" \
    "$(app_checksums)"
  check_equal "temporary folder $where: /opt holds what it held before the user's update" "$opt_before" "$(opt_listing)"
  check_equal "temporary folder $where: the refused update leaves no working folders there" "" \
    "$(find "$temp" -mindepth 1 -maxdepth 1 -name 'shell_*')"
done

# ---- 5. removal

package_files >"$work/files-installed"
home_before=$(find "$user_home" -printf '%y %s %p\n' | sort)
check "apt-get remove succeeds" logged "$work/logs/remove.log" timeout "$apt_timeout" apt-get remove -y lomis
check_removed "removal" "$work/files-installed"
check "the desktop database no longer names the program for lomis: links" \
  eval "! grep -qs 'com.lomis.desktop' /usr/share/applications/mimeinfo.cache"
check_equal "xdg-mime names no handler of lomis: links after the removal" "" "$(handler_query "$work/xdg-after")"
check "the user's own data is there (the program wrote to its home)" test -n "$(find "$user_home/data" "$user_home/cache" -mindepth 1 | head -1)"
check_equal "the removal leaves the user's home alone" "$home_before" "$(find "$user_home" -printf '%y %s %p\n' | sort)"
finished=yes
