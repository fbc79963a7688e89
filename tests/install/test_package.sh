#!/usr/bin/env bash
# The Debian package from this build (as scripts/package makes it): its
# dependencies come from the linked libraries, the udev rule and the program
# folder are in it, and the post-install step reloads the rules.
#   test_package.sh BUILD_DIR CMAKE
set -euo pipefail
build=$1
cpack=$(dirname "$2")/cpack
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

"$cpack" -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 ||
  { cat "$work/cpack.log" >&2; fail "cpack"; }
deb=$(ls "$work"/velk_*.deb)
info=$(dpkg-deb --info "$deb")
depends=$(grep '^ Depends:' <<<"$info") || fail "no Depends line"
for dep in libqt6core6 libqt6widgets6 libqt6gui6 libftdi1-2 libzip4 qt6-qpa-plugins; do
  grep -q "$dep" <<<"$depends" || fail "Depends lacks $dep: $depends"
done
grep -q 'udevadm control --reload-rules' <(dpkg-deb --ctrl-tarfile "$deb" | tar -xO ./postinst) ||
  fail "postinst does not reload the udev rules"
contents=$(dpkg-deb --contents "$deb")
for f in ./usr/lib/udev/rules.d/60-velk.rules ./usr/lib/velk/libvelkio.so ./usr/lib/velk/Lib/Brisk.v10 \
  ./usr/share/applications/com.torvask.velk.desktop; do
  grep -q " $f\$" <<<"$contents" || fail "not in the package: $f"
done
grep -q ' ./usr/bin/velkcli -> ../lib/velk/velkcli$' <<<"$contents" || fail "bin/velkcli link"
echo "package: every check passed"
