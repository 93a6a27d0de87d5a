#!/usr/bin/env bash
# What `make` shows: configuring prints the line that names the Python
# interpreter the module is built for (and not CMake's other findings), and a
# build prints no "Entering directory" lines of CMake's recursive makefiles.
#
#   make_output.sh <build directory>
set -u
build=$(realpath "$1")
source "$(dirname "$0")/common.bash"
need make cmake
top=$(cd "$(dirname "$0")/../../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail=0
problem() { echo "$*"; fail=1; }

out=$( (cd "$top" && make BUILD="$work/b" "$work/b/CMakeCache.txt") 2>&1)
status=$?
[ "$status" = 0 ] || problem "configuring failed ($status): $out"
shown=$(grep -c '^-- ' <<< "$out")
grep -q '^-- Python module antenna_suite: ' <<< "$out" || problem "no line names the Python module's interpreter: $out"
[ "$shown" = 1 ] || problem "configuring showed $shown lines of CMake's, expected the Python module's alone: $out"

# The build tree of this test run is up to date: building it again prints
# what it checks, without the recursion's directory lines.
out=$( (cd "$top" && make BUILD="$build" build JOBS=2) 2>&1)
[ $? = 0 ] || problem "make build failed: $out"
if grep -q 'Entering directory' <<< "$out"; then problem "make build printed the recursion's directory lines"; fi
exit $fail
