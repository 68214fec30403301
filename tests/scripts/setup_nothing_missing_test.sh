#!/usr/bin/env bash
# scripts/setup with every package installed asks dpkg once for all of them
# and installs nothing. A stand-in for dpkg-query answers "installed" for
# each name it is given and counts its calls; apt-get records any call.
set -euo pipefail
setup="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
cat > "$work/bin/dpkg-query" <<STUB
#!/bin/sh
echo call >> "$work/dpkg-query.calls"
shift 2
for name in "\$@"; do echo "\$name install ok installed"; done
STUB
cat > "$work/bin/apt-get" <<STUB
#!/bin/sh
echo "\$*" >> "$work/apt-get.calls"
STUB
chmod +x "$work/bin/"*
PATH="$work/bin:$PATH" "$setup"
calls=$(wc -l < "$work/dpkg-query.calls")
[ "$calls" -eq 1 ] || { echo "dpkg-query was asked $calls times"; exit 1; }
[ ! -e "$work/apt-get.calls" ] || { echo "apt-get ran though nothing is missing:"; cat "$work/apt-get.calls"; exit 1; }
echo "setup asks dpkg once and installs nothing when nothing is missing"
