# A clean Debian 12 root for the scripts that test as a user meets the
# project (scripts/test-fresh-debian, scripts/test-package-life). Sourced
# after steps.sh, never run; needs root.

# make_debian_root ROOT LOG [CACHED]: a minimal bookworm made by debootstrap
# from this machine's mirror, with what Debian's installer writes beside it.
# With CACHED, debootstrap's result is kept in the cache and unpacked again
# on the next run (apt brings it up to date there).
make_debian_root() {
  local root=$1 log=$2 cached=${3:-} mirror tarball
  mirror=$(sed -n 's/^URIs: *//p' /etc/apt/sources.list.d/debian.sources | head -n 1)
  [ -n "$mirror" ] || fail "no mirror in /etc/apt/sources.list.d/debian.sources"
  [ ! -e "$root" ] || step "Removing the old root $root" rm -rf --one-file-system "$root"
  tarball=$(orvane_cache)/debian-bookworm-minbase.tar
  if [ -n "$cached" ] && [ -f "$tarball" ]; then
    mkdir -p "$root" && tar -C "$root" -xf "$tarball"
  else
    step "debootstrap --variant=minbase bookworm (log: $log)" \
      logged "$log" debootstrap --variant=minbase bookworm "$root" "$mirror"
    if [ -n "$cached" ]; then
      mkdir -p "$(dirname "$tarball")" && tar -C "$root" -cf "$tarball.part" . && mv "$tarball.part" "$tarball"
    fi
  fi
  # debootstrap copies this machine's name in; the root is nobody's machine.
  rm -f "$root/etc/hostname"
  # Nor does it write the /etc/hosts that Debian's installer, containers and
  # package builders' roots have; without it "localhost" is no name, and the
  # browser's driver reaches the browser by that name.
  printf '127.0.0.1\tlocalhost\n::1\t\tlocalhost ip6-localhost ip6-loopback\n' >"$root/etc/hosts"
  # Debian's installer sets up updates and security beside the release, where
  # debootstrap gives the release alone: the root gets this machine's sources,
  # in the one-line form debootstrap writes.
  sed -n '/^Types: deb$/,/^$/p' /etc/apt/sources.list.d/debian.sources |
    awk '/^URIs:/ { uri = $2 } /^Suites:/ { for (i = 2; i <= NF; i++) suites[++n] = $i }
         /^Components:/ { for (i = 1; i <= n; i++) print "deb", uri, suites[i], substr($0, 13); n = 0 }' \
    >"$root/etc/apt/sources.list"
}

# inside_root ROOT COMMAND...: runs in the root, in a private mount namespace, so
# the root's /proc, /sys and /dev go away with it. The root is entered with a
# plain chroot, as package builders and many CI runners do: / is no mount
# point there, so no mount namespace can be made inside. Its /dev is small,
# with pseudo-terminals and no serial device.
inside_root() {
  unshare -m --propagation private bash -s "$@" <<'INSIDE'
set -euo pipefail
root=$1
shift
mount -t proc proc "$root/proc"
mount -t sysfs sysfs "$root/sys"
mount -t tmpfs tmpfs "$root/sys/class/tty" # no serial ports to list
mount -t tmpfs -o mode=755 tmpfs "$root/dev"
for node in null:1:3 zero:1:5 full:1:7 random:1:8 urandom:1:9 tty:5:0; do
  IFS=: read -r name major minor <<<"$node"
  mknod -m 666 "$root/dev/$name" c "$major" "$minor"
done
mkdir "$root/dev/pts" "$root/dev/shm"
mount -t devpts -o newinstance,ptmxmode=0666,mode=620 devpts "$root/dev/pts"
ln -s pts/ptmx "$root/dev/ptmx"
mount -t tmpfs -o mode=1777 tmpfs "$root/dev/shm"
ln -s /proc/self/fd "$root/dev/fd"
exec chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 "$@"
INSIDE
}
