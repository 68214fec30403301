#!/usr/bin/env bash
# scripts/install-device-files puts the shipped files and the extension
# libraries of a build into the device's program folder, where the client's
# folder scan finds them; the scanner library only while a scanner port is
# configured, and it is taken out again when none is.
set -euo pipefail
install="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
for file in emulate.msg EBCDIC.BIN CHARSET.BIN KeyMap.asc EmNONE.KBB Em5250.KBB Em3270.KBB EmVT.KBB EmHP.KBB EmWEB.KBB EmNum.KBB \
            Ormidev.so Ormidev.res Network.so Network.res itc50.so Ormiscan.so qxtestscan.so; do
  echo "$file" > "$work/bin/$file"
done
folder="$work/device/Program Files/Sablirox"
run() { QX_DEVICE_ROOT="$work/device" "$@" "$install" "$work/bin"; }
fail() { echo "$1:"; ls -l "$folder"; exit 1; }

run env -u QX_SCANNER_PORT
for file in emulate.msg EBCDIC.BIN CHARSET.BIN KeyMap.asc EmNONE.KBB Em5250.KBB Em3270.KBB EmVT.KBB EmHP.KBB EmWEB.KBB EmNum.KBB \
            Ormidev.so Ormidev.res Network.so Network.res; do
  [ -f "$folder/$file" ] || fail "$file was not installed"
done
[ -f "$work/device/Windows/itc50.so" ] || fail "the hardware library was not installed in the system folder"
[ ! -e "$folder/itc50.so" ] || fail "the hardware library was installed beside the client"
[ ! -e "$folder/qxtestscan.so" ] || fail "a test library was installed"
[ ! -e "$folder/Ormiscan.so" ] || fail "the scanner library was installed without a scanner port"

run env QX_SCANNER_PORT=/dev/ttyS9
[ -f "$folder/Ormiscan.so" ] || fail "the scanner library was not installed with a scanner port"

run env -u QX_SCANNER_PORT
[ ! -e "$folder/Ormiscan.so" ] || fail "the scanner library stayed after the scanner port went"
echo "install-device-files installs the scanner library only with a scanner port"

# The device root holds passwords and keys: whatever the umask, nothing the
# script makes there is open to other users.
rm -rf "$work/device"
(umask 022; run env -u QX_SCANNER_PORT)
open=$(find "$work/device" -perm /077 -print)
[ -z "$open" ] || { echo "open to others:"; echo "$open"; exit 1; }
echo "install-device-files makes nothing in the device root that others may read"
