#!/usr/bin/env bash
# scripts/install-device-files refuses, before it writes anything, a device
# root the client would refuse: one another user owns or may write, such a
# trusted folder in it, or any such folder below a root others may pass
# through. A root closed to others may hold anything below it, and a link
# is not followed. Runs as root, which may give a folder to another user.
set -euo pipefail
install="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
for file in emulate.msg EBCDIC.BIN CHARSET.BIN KeyMap.asc EmNONE.KBB Em5250.KBB Em3270.KBB EmVT.KBB EmHP.KBB EmWEB.KBB EmNum.KBB; do
  echo "$file" > "$work/bin/$file"
done
nobody=65534
failed=0

# case: what, the root's mode, a folder below it ("" none), that folder's
# owner (self or nobody) and mode, and whether the install goes ahead.
check() {
  local what="$1" root_mode="$2" below="$3" owner="$4" mode="$5" expect="$6" root="$work/device" told status=0
  rm -rf "$root"
  mkdir -p "$root"
  if [ -n "$below" ]; then
    mkdir -p "$root/$below"
    chmod "$mode" "$root/$below"
    if [ "$owner" = nobody ]; then chown "$nobody:$nobody" "$root/$below"; fi
  fi
  if [ "$owner" = nobody ] && [ -z "$below" ]; then chown "$nobody:$nobody" "$root"; fi
  chmod "$root_mode" "$root"
  told=$(QX_DEVICE_ROOT="$root" "$install" "$work/bin" 2>&1) || status=$?
  if [ "$expect" = refused ]; then
    if [ "$status" -eq 0 ] || [[ "$told" != *"refusing to use"* ]]; then
      echo "FAIL $what: not refused (status $status): $told"; failed=1
    elif [ -e "$root/Program Files/Sablirox/emulate.msg" ]; then
      echo "FAIL $what: refused after copying"; failed=1
    fi
  elif [ "$status" -ne 0 ] || [ ! -f "$root/Program Files/Sablirox/emulate.msg" ]; then
    echo "FAIL $what: not installed (status $status): $told"; failed=1
  fi
}

check "a root anyone may write" 0777 "" self "" refused
check "a root the group may write" 0770 "" self "" refused
check "another user's root" 0755 "" nobody "" refused
check "a program folder anyone may write" 0700 "Program Files/Sablirox" self 0777 refused
check "another user's system folder" 0700 "Windows" nobody 0755 refused
check "a folder deep below an open root that anyone may write" 0755 "My Documents/a/b" self 1777 refused
check "another user's folder below a root the group may enter" 0710 "Temp/x" nobody 0700 refused
check "another user's folder below a closed root" 0700 "Temp/x" nobody 0755 installed
check "a private folder below an open root" 0755 "My Documents/a" self 0700 installed

# A link below an open root to a folder anyone may write is no folder of the root.
rm -rf "$work/device" "$work/open"
mkdir -p "$work/device/My Documents" "$work/open"
chmod 0777 "$work/open"
chmod 0755 "$work/device"
ln -s "$work/open" "$work/device/My Documents/link"
QX_DEVICE_ROOT="$work/device" "$install" "$work/bin" || { echo "FAIL a link was followed"; failed=1; }

[ "$failed" -eq 0 ] || exit 1
echo "install-device-files refuses the roots the client refuses, before it writes"
