#!/bin/sh
# Builds the fuzz targets with clang, libFuzzer, AddressSanitizer and UBSan:
#   reader_fuzz   the reader, from a memory file and from a pipe
#   run_fuzz      a whole run of every walk, recounted after every step
#   options_fuzz  the option parser on random command lines
# from every solver source except the program's main(), the System library,
# the tests' recounts (tests/unit/harness.cc) and their independent checker
# (tests/support/dimacs_check.cc).
#   fuzz/build.sh [DIR]      (default: /tmp/solver-fuzz; JOBS=4 compiles)
# Where clang cannot link libFuzzer (or with FUZZ_REPLAY=1), the targets get
# a main of their own instead (replay_main.cc) that runs each file they are
# given once, so that the corpus still goes through them under the
# sanitizers.
set -eu
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/.." && pwd)
out=${1:-/tmp/solver-fuzz}
CXX=${CXX:-clang++}
jobs=${JOBS:-4}
mkdir -p "$out/obj" "$out/generated"

# The version line, as the CMake build writes it.
version=$(sed -n 's/^project(solver VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
cmake -DSOURCE_DIR="$root" -DOUTPUT="$out/generated/version.h" -DVERSION="$version" \
  -P "$root/cmake/solver_version.cmake"

# libFuzzer, or the replay main where this clang has no libFuzzer.
probe="$out/obj/probe"
printf '%s\n' '#include <cstddef>' '#include <cstdint>' \
  'extern "C" int LLVMFuzzerTestOneInput(const uint8_t*, size_t) { return 0; }' \
  >"$probe.cc"
if [ "${FUZZ_REPLAY:-0}" != 1 ] &&
   $CXX -fsanitize=fuzzer "$probe.cc" -o "$probe" 2>/dev/null; then
  instrument=fuzzer-no-link,address,undefined
  link=fuzzer,address,undefined
  driver=
else
  echo "no libFuzzer with $CXX: the targets replay their inputs (replay_main.cc)"
  instrument=address,undefined
  link=address,undefined
  driver="$here/replay_main.cc"
fi
rm -f "$probe" "$probe.cc"

flags="-std=c++20 -g -O1 -Wall -Wextra -ffp-contract=off -fwrapv -pthread
  -fno-sanitize-recover=all -fno-omit-frame-pointer
  -I$root/solver -I$root/utils -I$out/generated -I$root/tests/unit
  -I$root/tests/support -I$here"
sources="$(find "$root/solver" -name '*.cc' ! -name main.cc | sort)
$root/utils/System.cc
$root/tests/unit/harness.cc
$root/tests/support/dimacs_check.cc"

# One object per source, compiled in parallel; a target then only links.
export CXX flags instrument out
# shellcheck disable=SC2016,SC2086
printf '%s\n' $sources | xargs -P "$jobs" -n 1 sh -c \
  '$CXX $flags -fsanitize=$instrument -c "$1" -o "$out/obj/$(echo "${1#"$0"/}" | tr / _).o"' "$root"
objects=$(for s in $sources; do echo "$out/obj/$(echo "${s#"$root"/}" | tr / _).o"; done)
for target in reader_fuzz run_fuzz options_fuzz; do
  # shellcheck disable=SC2086
  $CXX $flags -fsanitize=$link $objects "$here/$target.cc" $driver \
    -llzma -lz -lbz2 -lzstd -o "$out/$target"
  echo "built $out/$target"
done
