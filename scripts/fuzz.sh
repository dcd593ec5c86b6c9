#!/usr/bin/env bash
# Builds the reply-parser fuzz target with clang and the sanitizers into build-fuzz/ and runs it for
# a bounded time: the first argument in seconds (default 60). Inputs reach 20000 bytes, beyond the
# 4195-character sentence limit. Not part of CI.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds="${1:-60}"

CC=clang CXX=clang++ cmake -S . -B build-fuzz -DVEK_BUILD_FUZZ=ON -DVEK_BUILD_TESTS=OFF \
  -DVEK_BUILD_BENCH=OFF -DVEK_BUILD_GUI=OFF >/dev/null
cmake --build build-fuzz -j "$(nproc)" --target fuzz_parse_buffer

# Seeds: replies of every command, as raw buffers (mode byte 0x80) and as wrapped field text.
corpus=build-fuzz/corpus/parse_buffer
mkdir -p "$corpus"
if [ -z "$(ls -A "$corpus")" ]; then
  i=0
  for raw in '$LOG109,1*61\r\n' '$LOG997,1,0,0*6e\r\nxx$LOG109,1*61\r' '$LOG108,1,3,1,5,30,75,2,-5,10,3,150,40,12*00\r\n'; do
    printf '\x80\x00\x00'"$raw" >"$corpus/seed$((i++))"
  done
  # Wrapped: byte 0 picks 104 108 109 113 114 995 996 997 999 by its value modulo 9.
  printf '\x00\x00\x00''1,32' >"$corpus/seed$((i++))"
  printf '\x01\x00\x00''1,3,1,5,30,75,2,-5,10,3,150,40,12' >"$corpus/seed$((i++))"
  printf '\x01\x02\x00''1,4,12,\x07\xe7\x0c\x01' >"$corpus/seed$((i++))"
  printf '\x01\x00\x00''1,7,WT' >"$corpus/seed$((i++))"
  printf '\x04\x00\x07''1,7,1.0,0.5,-1,0,12,-3,42,1F,5678,1234,1,2,3' >"$corpus/seed$((i++))"
  printf '\x05\x00\x01''1,1,65280,44' >"$corpus/seed$((i++))"
  printf '\x06\x80\x00''1,65280,0' >"$corpus/seed$((i++))"
  printf '\x08\x04\x00''1,8192' >"$corpus/seed$((i++))"
  printf '\x08\x28\x00''1,65280,8192,1' >"$corpus/seed$((i++))"
fi

build-fuzz/fuzz/fuzz_parse_buffer -max_total_time="$seconds" -max_len=20000 -print_final_stats=1 "$corpus"
