#!/bin/sh
# Builds the reader's fuzz target with clang, libFuzzer, AddressSanitizer and
# UBSan: every solver source except the program's main().
#   fuzz/build.sh [output]      (default: /tmp/reader_fuzz)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
src="$here/../solver"
out=${1:-/tmp/reader_fuzz}
CXX=${CXX:-clang++}
sources=$(ls "$src"/*.cc | grep -v '/main\.cc$')
# shellcheck disable=SC2086
$CXX -std=c++17 -g -O1 -Wall -Wextra -ffp-contract=off -fwrapv \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
  -fno-omit-frame-pointer -I"$src" -I"$here" \
  $sources "$here/reader_fuzz.cc" -llzma -lz -lbz2 -lzstd -o "$out"
echo "built $out"
