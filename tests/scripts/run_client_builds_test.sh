#!/usr/bin/env bash
# scripts/run-client builds the client and what it loads, nothing else: the
# targets it hands to scripts/build bring in the program, its resource
# module, its data files and the libraries it loads, and no test, benchmark
# or desktop tool.
#
#   run_client_builds_test.sh SCRIPTS_FOLDER BUILD_FOLDER
set -euo pipefail
scripts="$1"
build="$2"
fail() { echo "FAIL: $*" >&2; exit 1; }

line=$(grep -E '/scripts/build"? ' "$scripts/run-client") || fail "run-client does not call scripts/build with targets"
read -r -a words <<<"${line#*scripts/build\" }"
[ "${#words[@]}" -gt 0 ] || fail "run-client builds everything"

commands=$(ninja -C "$build" -t commands "${words[@]}") || fail "ninja does not know ${words[*]}"
for wanted in bin/Sablirox bin/VUDidaduv.sbx bin/emulate.msg bin/EBCDIC.BIN bin/CHARSET.BIN bin/KeyMap.asc data/keyboards.txt \
  bin/iphlpapi.so bin/Ormiscan.so bin/SslExt.so; do
  grep -qF -- "$wanted" <<<"$commands" || fail "$wanted is not built"
done
for unwanted in /tests/ /bench/ /desktop/ bin/test_ bin/bench_; do
  if grep -qF -- "$unwanted" <<<"$commands"; then
    fail "building the client builds $unwanted too: $(grep -F -- "$unwanted" <<<"$commands" | head -1)"
  fi
done
echo "run-client builds ${words[*]}: the client and what it loads"
