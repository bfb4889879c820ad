# Shared by the scripts: steps that say when they start and end, logs that
# show their tail when a step fails, and where the cached Windows Qt lives.
# Sourced, never run.

fail() {
  echo "error: $*" >&2
  exit 1
}

# need_root SCRIPT WHY: said at a script's start, before it does anything.
need_root() {
  [ "$(id -u)" -eq 0 ] || fail "$1 needs root, $2"
}

# The one way the test scripts report: "  ok: WHAT" or "  FAILED: WHAT" with
# what the failed command said under it, then "NAME: P passed, F failed".
checks_passed=0
checks_failed=0
# verdict STATUS WHAT [OUTPUT]: counts and reports a check already run.
verdict() {
  if [ "$1" -eq 0 ]; then
    checks_passed=$((checks_passed + 1))
    echo "  ok: $2"
  else
    checks_failed=$((checks_failed + 1))
    echo "  FAILED: $2"
    [ -z "${3:-}" ] || sed 's/^/    /' <<<"$3" | tail -n 20
  fi
}
# check WHAT COMMAND...: runs the command in this shell, its output kept for a failure.
check() {
  local what=$1 output rc=0
  shift
  output=$(mktemp)
  "$@" >"$output" 2>&1 || rc=$?
  verdict "$rc" "$what" "$(cat "$output")"
  rm -f "$output"
}
# same GOT EXPECTED: succeeds when they are equal, shows both when not.
same() { [ "$1" = "$2" ] || { printf 'expected: %s\ngot:      %s\n' "${2@Q}" "${1@Q}"; return 1; }; }
# until_true SECONDS COMMAND...: waits, in tenths, for the command to succeed.
# A test waits for the event it checks; the limits are generous, so that only
# a fault reaches them on a busy machine.
until_true() {
  local tenths=$(($1 * 10))
  shift
  for _ in $(seq "$tenths"); do "$@" >/dev/null 2>&1 && return 0; sleep 0.1; done
  return 1
}
# checks_summary NAME: the counts; fails when a check failed.
checks_summary() {
  echo "$1: $checks_passed passed, $checks_failed failed"
  [ "$checks_failed" -eq 0 ]
}

# step TITLE COMMAND...: one line when it starts, one when it ends, with its time.
step() {
  local title=$1 start rc=0
  shift
  start=$(date +%s)
  echo "==> $title"
  "$@" || rc=$?
  local took=$(($(date +%s) - start))
  if [ "$rc" -ne 0 ]; then
    echo "<== $title: FAILED after $(seconds "$took") (exit status $rc)" >&2
    exit "$rc"
  fi
  echo "<== $title: done in $(seconds "$took")"
}

seconds() {
  if [ "$1" -ge 120 ]; then
    echo "$(($1 / 60)) min $(($1 % 60)) s"
  else
    echo "$1 s"
  fi
}

# logged LOG COMMAND...: the command's chatter goes to LOG; if it fails, its
# last 40 lines and the log's path are shown.
logged() {
  local log=$1 rc=0
  shift
  mkdir -p "$(dirname "$log")"
  "$@" >>"$log" 2>&1 || rc=$?
  [ "$rc" -eq 0 ] || show_tail "$log"
  return "$rc"
}

show_tail() {
  echo "---- last 40 lines of $1 ----" >&2
  tail -n 40 "$1" >&2
  echo "---- the whole log: $1 ----" >&2
}

orvane_cache() {
  echo "${ORVANE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/orvanekvx}"
}

QT_WINDOWS_VERSION=6.4.2

# The cached Qt for Windows, keyed by Qt's version and the compiler's.
qt_windows_prefix() {
  local compiler
  compiler=$(dpkg-query -W -f='${Version}' g++-mingw-w64-x86-64-posix 2>/dev/null || echo unknown)
  echo "$(orvane_cache)/qt-$QT_WINDOWS_VERSION-mingw-w64-$compiler"
}

PAHO_WINDOWS_VERSION=1.3.12
OPENSSL_WINDOWS_VERSION=3.0.22

# OpenSSL and Paho MQTT C for Windows (scripts/build-logger-libs-windows), keyed like Qt.
logger_libs_windows_prefix() {
  local qt
  qt=$(qt_windows_prefix)
  echo "$(orvane_cache)/logger-libs-openssl-$OPENSSL_WINDOWS_VERSION-paho-$PAHO_WINDOWS_VERSION-mingw-w64-${qt##*-mingw-w64-}"
}

# The Wine rig's pieces built for that Qt (scripts/build-wine-rig).
wine_rig_folder() {
  local qt
  qt=$(qt_windows_prefix)
  echo "$(orvane_cache)/wine-rig-$(basename "$qt")"
}

# configure_and_build LOG BUILD_DIR [CMAKE OPTIONS...] [-- TARGETS...]: CMake's
# chatter to LOG, its percentage to the screen, LOG's tail if it fails.
configure_and_build() {
  local log=$1 build=$2 targets=() options=()
  shift 2
  while [ $# -gt 0 ] && [ "$1" != -- ]; do options+=("$1"); shift; done
  [ $# -gt 0 ] && shift && targets=(--target "$@")
  mkdir -p "$(dirname "$log")"
  : >"$log"
  logged "$log" cmake -S . -B "$build" "${options[@]}" || return
  local rc=0
  cmake --build "$build" --parallel "$(nproc)" "${targets[@]}" 2>&1 | tee -a "$log" |
    { grep --line-buffered -o '^\[ *[0-9]*%\]' || true; } | uniq | tr '\n' ' ' || rc=$?
  echo
  [ "$rc" -eq 0 ] || show_tail "$log"
  return "$rc"
}

# can_mount_privately: whether a mount namespace of our own can be made here.
can_mount_privately() { [ "$(id -u)" -eq 0 ] && unshare -m --propagation private true 2>/dev/null; }

# without_system_ports COMMAND...: COMMAND with this machine's serial devices
# out of reach. The programs that try every port (the window, orvane-read
# --find) take their device list from ORVANE_SERIAL_DEVICES, set here to
# none, so they see only the virtual meters their tests map; on these
# machines /dev/ttyS0 is the console. Where a mount namespace can be made (as
# root, outside a chroot, with CAP_SYS_ADMIN), the devices are hidden there
# too, as a second guard: sysfs lists none and their files lead to /dev/null.
# Where one cannot, one line says so and the command runs all the same.
without_system_ports() {
  if can_mount_privately; then
    ORVANE_SERIAL_DEVICES= unshare -m --propagation private sh -c '
      for device in /dev/ttyS* /dev/ttyUSB* /dev/ttyACM*; do
        [ -e "$device" ] && mount --bind /dev/null "$device"
      done
      mount -t tmpfs tmpfs /sys/class/tty && exec "$@"' without-system-ports "$@"
  else
    echo "(no mount namespace can be made here, so the serial devices are kept out by ORVANE_SERIAL_DEVICES alone)"
    ORVANE_SERIAL_DEVICES= "$@"
  fi
}

# Qt wants a private runtime folder; without one it warns and makes one in /tmp.
private_runtime_dir() {
  if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
    export XDG_RUNTIME_DIR="$PWD/build/runtime-$(id -u)"
    mkdir -p "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
  fi
}

# deb_src_parts DIR: the machine's Debian sources as deb-src entries in DIR,
# for a private source list (Dir::Etc::SourceParts), from either of apt's
# forms: deb822 (a default install) or one-line (a debootstrapped root).
deb_src_parts() {
  local deb822=/etc/apt/sources.list.d/debian.sources
  if [ -f "$deb822" ]; then
    sed -e 's/^Types: deb$/Types: deb-src/' "$deb822" >"$1/debian-src.sources"
  else
    sed -n 's/^deb /deb-src /p' /etc/apt/sources.list >"$1/debian-src.list"
  fi
}

# The version the programs and packages carry, as CMakeLists.txt gives it.
project_version() { sed -n 's/^project(OrvaneKVX VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt; }

# The arm builds: what an architecture's toolchain file (cmake/ARCH.cmake)
# sets, and the cross build's options. The window is left out there: a
# board runs the logger.
#   toolchain_fact ARCH NAME: the value of set(NAME value) in that file
toolchain_fact() {
  [ -f "cmake/$1.cmake" ] || fail "no toolchain file for $1: cmake/$1.cmake (arm64 or armhf)"
  sed -n "s/^set($2 \(.*\))\$/\1/p" "cmake/$1.cmake"
}
qemu_cpu() { toolchain_fact "$1" ORVANE_QEMU_CPU; }
ARM_BUILD_OPTIONS=(-DCMAKE_BUILD_TYPE=Release -DORVANE_WITH_WINDOW=OFF -DBUILD_TESTING=OFF
  -DORVANE_BUILD_BENCHMARKS=OFF -DORVANE_REQUIRE_LOGGER=ON)
# emulated_programs ARCH BUILD: BUILD/emulated/orvane-logger and orvane-read,
# each running the arm program under qemu-user (as itself: exec, so its
# process is the program's), its libraries from multiarch. Prints the folder.
emulated_programs() {
  local cpu folder=$2/emulated program
  cpu=$(qemu_cpu "$1")
  mkdir -p "$folder"
  for program in src/logger/orvane-logger src/cli/orvane-read; do
    printf '#!/bin/sh\nexec qemu-%s %q "$@"\n' "$cpu" "$(realpath "$2/$program")" >"$folder/$(basename "$program")"
    chmod +x "$folder/$(basename "$program")"
  done
  realpath "$folder"
}
