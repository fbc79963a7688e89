#!/usr/bin/env bash
# The installation as a user gets it: `cmake --install` into a temporary DESTDIR,
# the installed tree moved elsewhere (nothing may point into the build folder or
# at the prefix), the installed velkcli run, the desktop entry, the metainfo and
# the udev rule validated.
#   test_install.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

DESTDIR="$work/dest" cmake --install "$build" --prefix /usr >"$work/install.log" ||
  { cat "$work/install.log" >&2; fail "cmake --install"; }
root="$work/dest/usr"
for f in bin/Velk bin/velkcli lib/velk/Velk lib/velk/velkcli lib/velk/libvelkio.so \
  lib/velk/libvelkemu.so lib/velk/libvelkftdi.so lib/velk/libpimbra.so lib/velk/Lib/Brisk.v10 \
  lib/velk/Help/VELKen.pdf share/applications/com.torvask.velk.desktop \
  share/metainfo/com.torvask.velk.metainfo.xml share/icons/hicolor/scalable/apps/com.torvask.velk.svg \
  share/mime/packages/com.torvask.velk.xml share/man/man1/velkcli.1 lib/udev/rules.d/60-velk.rules; do
  [ -e "$root/$f" ] || fail "not installed: $f"
done
[ "$(readlink "$root/bin/velkcli")" = ../lib/velk/velkcli ] || fail "bin/velkcli is no relative link"

# Moved: the programs find their library, images and help through their own folder.
mv "$work/dest/usr" "$work/moved"
root="$work/moved"
export XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work" VELK_INSTALL_RECORD_DIR="$work/record"
unset VELK_D2XX_LIBRARY VELK_EMULATE
out=$(cd / && "$root/bin/velkcli" --demo Dorian info 2>"$work/err") ||
  { cat "$work/err" >&2; fail "installed velkcli --demo Dorian info"; }
grep -q '^Device: Dorian (demo)$' <<<"$out" || fail "velkcli info said: $out"
# The emulator and the Brisk image from the installed folder, a session file written.
(cd / && "$root/bin/velkcli" --emulate Brisk --capture single --save "$work/c.sr" 2>"$work/err") ||
  { cat "$work/err" >&2; fail "installed velkcli capture on the emulator"; }
[ -s "$work/c.sr" ] || fail "no session file"
"$root/bin/Velk" --version | grep -q '^Velk ' || fail "installed Velk --version"

desktop-file-validate "$root/share/applications/com.torvask.velk.desktop" || fail "desktop entry"
appstreamcli validate --no-net "$root/share/metainfo/com.torvask.velk.metainfo.xml" ||
  fail "metainfo"
grep -q '^Exec=Velk %f$' "$root/share/applications/com.torvask.velk.desktop" || fail "Exec line"

rule="$root/lib/udev/rules.d/60-velk.rules"
if ! command -v udevadm >/dev/null; then
  echo "SKIP udev rule: udevadm is not installed"
elif udevadm verify --help >/dev/null 2>&1; then
  udevadm verify "$rule" || fail "udevadm verify"
else
  # No verify verb (systemd < 254): the rules of a private mount of
  # /etc/udev/rules.d holding only ours, read by udevadm test on the loopback
  # interface. Every problem of a rule is printed as "<file>:<line> <text>".
  mkdir "$work/rules"
  cp "$rule" "$work/rules/"
  if unshare -m true 2>/dev/null; then
    log=$(unshare -m sh -c "mount --bind '$work/rules' /etc/udev/rules.d &&
      udevadm test --action=add /sys/class/net/lo" 2>&1) || true
    grep -q 'Reading rules file: /etc/udev/rules.d/60-velk.rules' <<<"$log" ||
      fail "udevadm test did not read the rule: $log"
    if grep -E '60-velk\.rules:[0-9]+' <<<"$log"; then fail "udevadm found problems in the rule"; fi
  else
    echo "SKIP udev rule: no udevadm verify and no private mount namespace for udevadm test"
  fi
fi
echo "install tree: every check passed"
