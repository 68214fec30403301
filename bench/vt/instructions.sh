#!/bin/sh
# Instructions our parser takes for one pass of each bench_vt stream
# (callgrind, counted inside the feed only, so that building the streams
# and libvterm's side are left out). The benchmark feeds the stream twice
# with --benchmark_min_time=0 (its screen check and one iteration), so the
# count is halved.
#   sh bench/vt/instructions.sh build/bin/bench_vt [STREAM...]
bench=$1; shift
[ $# -gt 0 ] || set -- $("$bench" --benchmark_list_tests | sed -n 's|^BM_ours/stream:||p')
out=$(mktemp -d)
for stream in "$@"; do
  valgrind --tool=callgrind --callgrind-out-file="$out/cg" \
    "--toggle-collect=qx::bench::Feed_vthp_bench_session(*" \
    "$bench" --benchmark_filter="BM_ours/stream:$stream\$" --benchmark_min_time=0 >/dev/null 2>&1
  total=$(sed -n 's/^summary: //p' "$out/cg")
  echo "stream $stream: $((total / 2)) instructions"
done
rm -rf "$out"
