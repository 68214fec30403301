#!/usr/bin/env bash
# scripts/setup installs what packages.txt lists without the packages Debian
# merely recommends (they bring daemons such as systemd and dbus along), and
# keeps the packages from starting their services (openssh-server's sshd)
# while they install. Run with stand-ins for dpkg-query (nothing is
# installed), apt-get (records its arguments) and sudo, so nothing is
# installed for real.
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
if [ -x "$work/policy-rc.d" ] && "$work/policy-rc.d"; then :; else echo "policy \$?" >> "$work/apt-get.policy"; fi
STUB
cat > "$work/bin/sudo" <<'STUB'
#!/bin/sh
exec "$@"
STUB
chmod +x "$work/bin/"*
QX_POLICY_RC="$work/policy-rc.d" PATH="$work/bin:$PATH" "$setup" > "$work/output"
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
# Services stay stopped while packages install (the policy answers 101),
# and the policy setup made is gone afterwards.
grep -q "policy 101" "$work/apt-get.policy" || { echo "services were allowed to start during the install"; exit 1; }
[ ! -e "$work/policy-rc.d" ] || { echo "the service policy was left behind"; exit 1; }
echo "setup installs without recommended packages and starts no services"
