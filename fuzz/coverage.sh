#!/usr/bin/env bash
# How much of the programs' code the fuzz corpora reach: builds the fuzz targets once more with
# source-based coverage (in build-fuzz-cov/), runs every input of each target's corpus and
# seeds once, and prints the lines, functions and branches reached per source file of the
# three programs. Usage: fuzz/coverage.sh [FUZZ_BUILD]  (the build whose corpora are read,
# default build-fuzz). Needs clang, llvm-profdata and llvm-cov.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)
from=${1:-$root/build-fuzz}
cov=$root/build-fuzz-cov
CC=clang CXX=clang++ cmake -S . -B "$cov" -DMORL_FUZZ=ON -DBUILD_TESTING=OFF \
  -DCMAKE_DISABLE_FIND_PACKAGE_benchmark=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_CXX_FLAGS="-fprofile-instr-generate -fcoverage-mapping" \
  -DCMAKE_EXE_LINKER_FLAGS="-fprofile-instr-generate" >/dev/null
cmake --build "$cov" -j4 >/dev/null
rm -rf "$cov/profiles"
mkdir -p "$cov/profiles"
objects=()
for t in morl_document morl_library morl_regex glyphmap_stream unstrike_stream; do
  dirs=()
  for d in "$from/corpus/$t" "$from/seeds/$t"; do [ -d "$d" ] && dirs+=("$d"); done
  [ ${#dirs[@]} -gt 0 ] || continue
  # -runs=0 runs each input once and stops; a slow input may take its time.
  LLVM_PROFILE_FILE="$cov/profiles/$t.%p.profraw" \
    "$cov/fuzz/fuzz_$t" -runs=0 -timeout=120 -rss_limit_mb=4096 "${dirs[@]}" >/dev/null 2>&1 || true
  objects+=(-object "$cov/fuzz/fuzz_$t")
done
llvm-profdata merge -sparse "$cov"/profiles/*.profraw -o "$cov/profiles/all.profdata"
llvm-cov report "${objects[@]:1}" -instr-profile="$cov/profiles/all.profdata" \
  -ignore-filename-regex="^($root/(fuzz|tests)|/usr)/" 2>/dev/null |
  sed "s|$root/||"
