#!/usr/bin/env bash
# Builds the fuzz targets (clang, -DMORL_FUZZ=ON, in build-fuzz/) and runs them at the same
# time for a given number of seconds, then says how many inputs each ran and what it found.
#
#   fuzz/run.sh SECONDS [TARGET[:PROCESSES] ...]
#
# With no target named, every target runs in one process. Each process of a target shares
# the target's corpus (build-fuzz/corpus/TARGET, started from the seeds of fuzz/seeds.sh) and
# writes its log to build-fuzz/logs/TARGET.N.log; an input that crashes, leaks, runs out of
# memory or takes too long (60 seconds for morl, else 10) is kept in
# build-fuzz/findings/TARGET/. The status is 1 when anything was found. Environment:
# FUZZ_BUILD (the build folder), FUZZ_FLAGS (more libFuzzer flags for every process).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
if [ $# -lt 1 ] || ! [ "$1" -gt 0 ] 2>/dev/null; then
  echo "usage: fuzz/run.sh SECONDS [TARGET[:PROCESSES] ...]" >&2
  exit 2
fi
seconds=$1
shift
all=(morl_document morl_library morl_regex glyphmap_stream unstrike_stream)
chosen=("$@")
[ ${#chosen[@]} -gt 0 ] || chosen=("${all[@]}")

if ! command -v clang++ >/dev/null; then
  echo "installing: clang libclang-rt-14-dev"
  apt-get update -qq
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq clang libclang-rt-14-dev
fi

build=${FUZZ_BUILD:-$root/build-fuzz}
CC=clang CXX=clang++ cmake -S . -B "$build" -DMORL_FUZZ=ON -DBUILD_TESTING=OFF \
  -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" -j"$(nproc)" >/dev/null
[ -f "$build/seeds/morl.dict" ] || fuzz/seeds.sh "$build/seeds" >/dev/null

# The longest input each target is given: enough for a page of macros or a line past the
# widest buffer of each program. The longest time one input may take: a document may play
# the run's whole budget of macro lines, which takes under a second in a release build and
# some 30 seconds under the sanitizers and the fuzzer's coverage.
declare -A maxlen=([morl_document]=8192 [morl_library]=8192 [morl_regex]=1024
                   [glyphmap_stream]=8192 [unstrike_stream]=8192)
declare -A timeout=([morl_document]=60 [morl_library]=60 [morl_regex]=10
                    [glyphmap_stream]=10 [unstrike_stream]=10)
mkdir -p "$build/logs"
pids=()
for choice in "${chosen[@]}"; do
  target=${choice%%:*}
  procs=1
  [ "$choice" = "$target" ] || procs=${choice#*:}
  if [ -z "${maxlen[$target]:-}" ]; then
    echo "fuzz/run.sh: no target $target (targets: ${all[*]})" >&2
    exit 2
  fi
  dict=
  case $target in morl_*) [ "$target" = morl_regex ] || dict=-dict=$build/seeds/morl.dict ;; esac
  mkdir -p "$build/corpus/$target" "$build/findings/$target"
  rm -f "$build/logs/$target".*.log
  for ((n = 1; n <= procs; n++)); do
    # The targets go into a working folder of their own, so every path given is absolute.
    # shellcheck disable=SC2086
    "$build/fuzz/fuzz_$target" -max_total_time="$seconds" -rss_limit_mb=2048 \
      -timeout="${timeout[$target]}" -report_slow_units="${timeout[$target]}" \
      -max_len="${maxlen[$target]}" -print_final_stats=1 -reload=1 \
      -artifact_prefix="$build/findings/$target/" $dict ${FUZZ_FLAGS:-} \
      "$build/corpus/$target" "$build/seeds/$target" >"$build/logs/$target.$n.log" 2>&1 &
    pids+=($!)
  done
done
# Stopped early, the processes are stopped too.
trap 'kill "${pids[@]}" 2>/dev/null || true' INT TERM
failed=0
for pid in "${pids[@]}"; do
  wait "$pid" || failed=1
done

# The count of one log: the final statistics, else (a process that ended on a finding) the
# last progress line.
runs() {
  local n
  n=$(sed -n 's/^stat::number_of_executed_units: *//p' "$1" | tail -1)
  [ -n "$n" ] || n=$(sed -n 's/^#\([0-9][0-9]*\).*/\1/p' "$1" | tail -1)
  echo "${n:-0}"
}
total=0
for choice in "${chosen[@]}"; do
  target=${choice%%:*}
  sum=0
  for log in "$build/logs/$target".*.log; do
    sum=$((sum + $(runs "$log")))
  done
  # A slow unit (more than 10 s) is kept as well; the fuzzer goes on after it.
  found=$(find "$build/findings/$target" -type f ! -name 'slow-unit-*' | wc -l)
  slow=$(find "$build/findings/$target" -type f -name 'slow-unit-*' | wc -l)
  printf '%-16s %12d inputs run, %d found, %d slow\n' "$target" "$sum" "$found" "$slow"
  total=$((total + sum))
  [ "$found" -eq 0 ] && [ "$slow" -eq 0 ] || failed=1
done
printf '%-16s %12d inputs run\n' total "$total"
exit "$failed"
