#!/usr/bin/env bash
# Installs the build into a temporary prefix and uses what landed there: the
# solver on the bundled example, its man page, and programs built outside
# the project against the installed System: with its header and object
# file, with its archive, and as a CMake project with find_package(System
# 1.0), which a project that wants 2.0 does not find.
#   install_test.sh BUILD_DIR SOURCE_DIR CXX [LINK_FLAGS...]
set -euo pipefail
build=$1 source=$2 cxx=$3
shift 3
prefix=$(mktemp -d "${TMPDIR:-/tmp}/solver_install_XXXXXX")
trap 'rm -rf "$prefix"' EXIT

cmake --install "$build" --prefix "$prefix" >/dev/null

out=$("$prefix/bin/solver" "$source/examples/uf50-01.cnf" 1)
grep -qx 's SATISFIABLE' <<<"$out" || { echo "installed solver: $out"; exit 1; }
expected=$("$build/bin/solver" "$source/examples/uf50-01.cnf" 1)
[ "$out" = "$expected" ] || { echo "installed solver prints other output"; exit 1; }

for name in solver solver-portfolio; do
  page="$prefix/share/man/man1/$name.1"
  [ -f "$page" ] || { echo "no man page at $page"; exit 1; }
  if command -v man >/dev/null; then
    MANWIDTH=80 man -l "$page" 2>/dev/null | grep -q 'EXIT STATUS' ||
      { echo "the man page $page does not render"; exit 1; }
  fi
done

if [ -x "$source/scripts/solver-portfolio" ]; then
  [ -x "$prefix/bin/solver-portfolio" ] || { echo "no solver-portfolio"; exit 1; }
  [ -x "$prefix/bin/solver-portfolio-remote" ] || { echo "no solver-portfolio-remote"; exit 1; }
  # --slurm loads its submitting side from beside the script.
  [ -f "$prefix/bin/slurm_array.py" ] && [ -x "$prefix/bin/slurm-array-task" ] ||
    { echo "no Slurm side beside solver-portfolio"; exit 1; }
  # The script loads its modules from beside its real path.
  for module in "$source"/scripts/portfolio_*.py; do
    [ -f "$prefix/bin/${module##*/}" ] || { echo "no ${module##*/} beside solver-portfolio"; exit 1; }
  done
  # The installed portfolio runs the solver beside it.
  out=$(env -u SOLVER "$prefix/bin/solver-portfolio" -j 2 --seeds 1..2 "$source/examples/uf50-01.cnf")
  grep -qx 's SATISFIABLE' <<<"$out" || { echo "installed solver-portfolio: $out"; exit 1; }
  # A link to it elsewhere finds the modules all the same.
  mkdir "$prefix/link"
  ln -s "$prefix/bin/solver-portfolio" "$prefix/link/"
  out=$(SOLVER=$prefix/bin/solver "$prefix/link/solver-portfolio" -j 2 --seeds 1..2 \
    "$source/examples/uf50-01.cnf")
  grep -qx 's SATISFIABLE' <<<"$out" || { echo "solver-portfolio by a link: $out"; exit 1; }
  # Without one of its modules it says which, in one error line.
  for module in "$prefix"/bin/portfolio_*.py; do
    mv "$module" "$prefix/away.py"
    status=0
    out=$("$prefix/bin/solver-portfolio" "$source/examples/uf50-01.cnf" 2>&1) || status=$?
    mv "$prefix/away.py" "$module"
    [ "$status" -eq 255 ] && [ "$out" = "c error: cannot read $module, a module of the portfolio" ] ||
      { echo "solver-portfolio without ${module##*/}: status $status: $out"; exit 1; }
  done
fi
# The complete engine, where the build has it, beside the solver that
# starts it.
if [ -x "$build/bin/solver-cdcl" ]; then
  [ -x "$prefix/bin/solver-cdcl" ] || { echo "no solver-cdcl beside the solver"; exit 1; }
fi

cat >"$prefix/uses_system.cc" <<'CC'
#include <cstdio>
#include "System.h"
int main() {
  double used = System::memUsed();
  std::printf("%s\n", used > 0 && System::memUsedPeak() >= 0 ? "ok" : "bad");
}
CC
"$cxx" -std=c++17 -I"$prefix/include" "$prefix/uses_system.cc" \
  "$prefix/lib/System/System.o" "$@" -o "$prefix/uses_system"
[ "$("$prefix/uses_system")" = ok ] || { echo "System program failed"; exit 1; }

# The archive on its own, and a CMake project that finds the package.
"$cxx" -std=c++17 -I"$prefix/include" "$prefix/uses_system.cc" \
  -L"$prefix/lib" -lSystem "$@" -o "$prefix/uses_archive"
[ "$("$prefix/uses_archive")" = ok ] || { echo "archive program failed"; exit 1; }

# The package is found by its version: any 1.x from 1.0 on, and not 2.0.
link_flags="$*"
project_wanting() {  # VERSION DIR
  mkdir "$2"
  cp "$prefix/uses_system.cc" "$2/"
  cat >"$2/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.16)
project(uses_system CXX)
find_package(System $1 REQUIRED)
add_executable(uses_system uses_system.cc)
target_link_libraries(uses_system PRIVATE System::System)
CMAKE
  cmake -S "$2" -B "$2/build" \
    -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_COMPILER="$cxx" \
    -DCMAKE_EXE_LINKER_FLAGS="$link_flags" >/dev/null 2>&1
}
if project_wanting 2.0 "$prefix/too_new"; then
  echo "find_package(System 2.0) took a 1.x package"; exit 1
fi
project_wanting 1.0 "$prefix/project" ||
  { echo "find_package(System 1.0) failed"; exit 1; }
cmake --build "$prefix/project/build" >/dev/null ||
  { echo "the project against System::System does not build"; exit 1; }
[ "$("$prefix/project/build/uses_system")" = ok ] ||
  { echo "System::System program failed"; exit 1; }
echo "install test passed"
