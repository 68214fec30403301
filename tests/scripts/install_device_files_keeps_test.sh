#!/usr/bin/env bash
# scripts/install-device-files at every start of the client: nothing is
# copied when the device has the build's files; a file older than the
# build's is replaced; a keyboard the person changed on the device stays,
# though the build's is newer, and is told about once.
set -euo pipefail
install="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
for file in emulate.msg EBCDIC.BIN CHARSET.BIN KeyMap.asc EmNONE.KBB Em5250.KBB Em3270.KBB EmVT.KBB EmHP.KBB EmWEB.KBB EmNum.KBB \
            Ormidev.so Network.so; do
  echo "$file" > "$work/bin/$file"
done
folder="$work/device/Program Files/Sablirox"
run() { QX_DEVICE_ROOT="$work/device" "$install" "$work/bin" 2>> "$work/told"; }
fail() { echo "$1:"; ls -l --full-time "$folder"; cat "$work/told"; exit 1; }

run
touch "$work/before"
run
changed=$(find "$folder" -type f -cnewer "$work/before")
[ -z "$changed" ] || fail "files were copied again though nothing changed: $changed"

# The person makes a keyboard; later the build makes its files anew.
echo "made in Brantome" > "$folder/EmVT.KBB"
echo "new messages" > "$work/bin/emulate.msg"
echo "new keyboard" > "$work/bin/EmHP.KBB"
echo "new keyboard" > "$work/bin/EmVT.KBB"
touch -d "+1 minute" "$work/bin/emulate.msg" "$work/bin/EmHP.KBB" "$work/bin/EmVT.KBB"
run
[ "$(cat "$folder/EmVT.KBB")" = "made in Brantome" ] || fail "the person's keyboard was replaced"
[ "$(cat "$folder/EmHP.KBB")" = "new keyboard" ] || fail "an unchanged shipped keyboard was not brought up to date"
[ "$(cat "$folder/emulate.msg")" = "new messages" ] || fail "an older emulate.msg was not replaced"
grep -q "EmVT.KBB was changed on the device and is kept" "$work/told" || fail "the kept keyboard was not told"
run
[ "$(grep -c "EmVT.KBB" "$work/told")" -eq 1 ] || fail "the kept keyboard was told at every start"
[ "$(cat "$folder/EmVT.KBB")" = "made in Brantome" ] || fail "the person's keyboard was replaced at the next start"
echo "install-device-files copies only what is missing or older, never over the person's keyboard"
