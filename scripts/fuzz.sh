#!/usr/bin/env bash
# Builds the libFuzzer targets with clang and the sanitizers into build-fuzz/ and runs them.
#
#   scripts/fuzz.sh TARGET [SECONDS] [libFuzzer options...]
#       one campaign (default 600 s), e.g. "scripts/fuzz.sh db_preparation 3600 -fork=2". It
#       starts from the seeds in fuzz/corpus/TARGET/ and keeps what it finds in
#       build-fuzz/corpus/TARGET/, so the next campaign goes on from there.
#   scripts/fuzz.sh --ci [SECONDS]
#       every target for SECONDS (default 60) from a scratch copy of its seeds; fails on any
#       finding (crash, broken invariant, sanitizer report, leak, hang, memory blow-up).
#   scripts/fuzz.sh --list
#
# Targets: parse_buffer (the reply parser), link_receive (the serial link's reader: its ring and
# the cutting of sentences out of it), db_preparation (cutting a database file into its pieces and
# Index.bin), port_command (the desktop program's port-number command). A finding is saved as
# build-fuzz/artifacts/TARGET/crash-* (or timeout-*, oom-*, leak-*); replay it with
# build-fuzz/fuzz/fuzz_TARGET FILE.
set -euo pipefail
cd "$(dirname "$0")/.."

targets=(parse_buffer link_receive db_preparation port_command)

# Longest input per target: the reply parser gets more than its 4195-character sentence limit, the
# link's reader enough to fill a sentence buffer without a line end (the ring's end is reached
# through the input's own offset), the port-number command a little more than its 260-byte limit;
# database files stay small so that a run stays fast, which still leaves room for headers
# announcing up to about a hundred index entries together with their records.
max_len() {
  case "$1" in
  parse_buffer) echo 20000 ;;
  link_receive) echo 4500 ;;
  db_preparation) echo 2048 ;;
  port_command) echo 300 ;;
  esac
}

usage() {
  sed -n '2,18p' "$0" | sed 's/^# \{0,1\}//' >&2
  exit 2
}

is_target() {
  local t
  for t in "${targets[@]}"; do [ "$t" = "$1" ] && return 0; done
  return 1
}

build() {
  # The warning standard is held by the g++ build of the tests; clang's further warnings are shown
  # but do not stop fuzzing (VEK_WERROR=OFF). No compiler launcher: build folders made before
  # VEK_WERROR have one in their cache, a script that is no longer written.
  CC=clang CXX=clang++ nice -n 10 cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DVEK_WERROR=OFF -DCMAKE_CXX_COMPILER_LAUNCHER= \
    -DVEK_BUILD_FUZZ=ON -DVEK_BUILD_TESTS=OFF -DVEK_BUILD_BENCH=OFF -DVEK_BUILD_GUI=OFF >/dev/null
  local args=()
  for t in "${targets[@]}"; do args+=(--target "fuzz_$t"); done
  nice -n 10 cmake --build build-fuzz -j "$(nproc)" "${args[@]}"
}

# The database target writes and reads its files on every input: in memory that goes faster.
if [ -d /dev/shm ] && [ -w /dev/shm ]; then
  export TMPDIR=/dev/shm
fi

# run TARGET SECONDS CORPUS... [-- libFuzzer options...]: one libFuzzer run; its exit status is
# that of the run (non-zero on a finding). New inputs go into the first corpus folder. The log goes
# to the terminal and to build-fuzz/logs/TARGET.log.
run() {
  local target=$1 seconds=$2
  shift 2
  local corpora=()
  while [ $# -gt 0 ] && [ "$1" != "--" ]; do
    corpora+=("$1")
    shift
  done
  [ $# -eq 0 ] || shift
  local artifacts=build-fuzz/artifacts/$target
  mkdir -p "$artifacts" build-fuzz/logs
  # A single input that runs for 25 s counts as a hang.
  "build-fuzz/fuzz/fuzz_$target" -max_total_time="$seconds" -max_len="$(max_len "$target")" -timeout=25 \
    -print_final_stats=1 -artifact_prefix="$artifacts/" "$@" "${corpora[@]}" 2>&1 | tee "build-fuzz/logs/$target.log"
  return "${PIPESTATUS[0]}"
}

executions() {
  sed -n 's/^stat::number_of_executed_units: *//p' "build-fuzz/logs/$1.log" | tail -n 1
}

[ $# -ge 1 ] || usage
case "$1" in
--list)
  printf '%s\n' "${targets[@]}"
  ;;
--ci)
  seconds=${2:-60}
  build
  # Scratch copies: what the runs add to their corpus must not land in the repository.
  scratch=$(mktemp -d)
  trap 'rm -rf "$scratch"' EXIT
  failed=()
  summary=()
  for target in "${targets[@]}"; do
    echo "== fuzz $target: $seconds s"
    mkdir -p "$scratch/$target"
    cp fuzz/corpus/"$target"/* "$scratch/$target/"
    if run "$target" "$seconds" "$scratch/$target" >/dev/null 2>&1; then
      summary+=("$target: $(executions "$target") executions, no finding")
    else
      failed+=("$target")
      summary+=("$target: FINDING, see build-fuzz/logs/$target.log and build-fuzz/artifacts/$target/")
      tail -n 60 "build-fuzz/logs/$target.log" >&2
    fi
  done
  printf 'fuzz: %s\n' "${summary[@]}"
  if [ ${#failed[@]} -gt 0 ]; then
    echo "fuzz: findings in ${failed[*]}" >&2
    exit 1
  fi
  ;;
-*)
  usage
  ;;
*)
  target=$1
  is_target "$target" || { echo "fuzz: unknown target '$target' (one of: ${targets[*]})" >&2; exit 2; }
  shift
  seconds=600
  if [ $# -gt 0 ] && [[ "$1" =~ ^[0-9]+$ ]]; then
    seconds=$1
    shift
  fi
  build
  mkdir -p "build-fuzz/corpus/$target"
  # The seeds in the repository are only read: new inputs go into the first folder.
  run "$target" "$seconds" "build-fuzz/corpus/$target" "fuzz/corpus/$target" -- "$@"
  ;;
esac
