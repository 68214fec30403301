#!/usr/bin/env bash
# scripts/install-device-files puts each speech engine of a build into a
# folder of its own under "\Program Files\Quorvane" (the recogniser with
# grammar.gcf), names it in the device registry once however often it runs,
# and leaves out an engine the build did not make.
set -euo pipefail
install="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
for file in emulate.msg EBCDIC.BIN CHARSET.BIN KeyMap.asc EmNONE.KBB Em5250.KBB Em3270.KBB EmVT.KBB EmHP.KBB EmWEB.KBB EmNum.KBB \
            TextToSpeech.so SpeechToText.so grammar.gcf; do
  echo "$file" > "$work/bin/$file"
done
root="$work/device"
mkdir -p "$root/PROGRAM FILES"
run() { QX_DEVICE_ROOT="$root" "$install" "$work/bin"; }
fail() { echo "$1:"; find "$root" -type f; cat "$root/registry.txt" 2>/dev/null; exit 1; }

run
run
engines="$root/PROGRAM FILES/Quorvane"
[ "$(cat "$engines/TextToSpeech/TextToSpeech.dll")" = TextToSpeech.so ] || fail "the speaker is not in its folder"
[ "$(cat "$engines/SpeechToText/SpeechToText.dll")" = SpeechToText.so ] || fail "the recogniser is not in its folder"
[ -f "$engines/SpeechToText/grammar.gcf" ] || fail "grammar.gcf is not beside the recogniser"
expected='[HKEY_LOCAL_MACHINE\SOFTWARE\Quorvane\TextToSpeech]
"ExtensionDllPath" sz "\\Program Files\\Quorvane\\TextToSpeech\\TextToSpeech.dll"
[HKEY_LOCAL_MACHINE\SOFTWARE\Quorvane\SpeechToText]
"ExtensionDllPath" sz "\\Program Files\\Quorvane\\SpeechToText\\SpeechToText.dll"'
[ "$(cat "$root/registry.txt")" = "$expected" ] || fail "the registry does not name each engine once"

rm -rf "$root"
rm "$work/bin/SpeechToText.so"
run
[ ! -e "$root/Program Files/Quorvane/SpeechToText" ] || fail "a recogniser the build did not make was installed"
grep -q SpeechToText "$root/registry.txt" && fail "a recogniser the build did not make was named"
echo "install-device-files installs the speech engines where the client looks for them"
