#!/usr/bin/env bash
# scripts/setup installs what packages.txt lists without the packages Debian
# merely recommends (they bring daemons such as systemd and dbus along). Run
# with stand-ins for dpkg-query (nothing is installed), apt-get (records its
# arguments) and sudo, so nothing is installed for real.
set -euo pipefail
setup="$1"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
cat > "$work/bin/dpkg-query" <<'STUB'
#!/bin/sh
exit 1
STUB
cat > "$work/bin/apt-get" <<STUB
#!/bin/sh
echo "\$*" >> "$work/apt-get.calls"
STUB
cat > "$work/bin/sudo" <<'STUB'
#!/bin/sh
exec "$@"
STUB
chmod +x "$work/bin/"*
PATH="$work/bin:$PATH" "$setup" > "$work/output"
install=$(grep -e "^install " -e " install " "$work/apt-get.calls" || true)
if [ -z "$install" ]; then
  echo "setup did not install anything:"; cat "$work/apt-get.calls" "$work/output"; exit 1
fi
case " $install " in
  *" --no-install-recommends "*) ;;
  *) echo "installed with recommended packages: apt-get $install"; exit 1 ;;
esac
for wanted in $(grep -v -e '^#' -e '^$' "$(dirname "$setup")/packages.txt"); do
  case " $install " in
    *" $wanted "*) ;;
    *) echo "$wanted was not installed: apt-get $install"; exit 1 ;;
  esac
done
echo "setup installs without recommended packages"
