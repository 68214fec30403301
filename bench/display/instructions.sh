#!/bin/sh
# Instructions a screen of each road of bench_display (callgrind, the whole
# program counted): runs of 100 and 300 screens, the difference over 200,
# so that the set-up drops out.
#   sh bench/display/instructions.sh build/bin/bench_display [FILTER]
# FILTER is a benchmark filter (default: every WholePath and ThreeRows).
bench=$1
filter=${2:-'WholePath|ThreeRows'}
out=$(mktemp -d)
for name in $("$bench" --benchmark_list_tests --benchmark_filter="$filter"); do
  for n in 100 300; do
    QX_BENCH_ITERATIONS=$n valgrind --tool=callgrind --callgrind-out-file="$out/cg$n" \
      "$bench" --benchmark_filter="^$name(/iterations:[0-9]+)?\$" >/dev/null 2>&1
  done
  short=$(sed -n 's/^summary: //p' "$out/cg100")
  long=$(sed -n 's/^summary: //p' "$out/cg300")
  echo "$name: $(((long - short) / 200)) instructions a screen"
done
rm -rf "$out"
