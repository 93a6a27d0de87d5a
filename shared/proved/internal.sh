#!/bin/sh
# internal.sh NM OBJECT...: fails where an object of the library exports a
# bounded operation.  The bounded arithmetic is compiled into objects built
# with different flags (baseline and AVX2, each without contraction); a weak,
# externally linked copy could be picked by the linker from any of them, so
# every function of proved/ keeps internal linkage.  Also fails where no
# object is given or none holds a fast path.
nm=$1
shift
if ! command -v "$nm" > /dev/null; then
  [ "${CI:-}" = true ] && { echo "$nm is missing"; exit 1; }
  echo "skipped: needs $nm (binutils)"; exit 77
fi
[ "$#" -gt 0 ] || { echo "no objects given"; exit 1; }
seen=0
for o in "$@"; do
  case $o in
    *_fast.cpp.o) seen=1 ;;
  esac
  # Weak or unique symbols of the fast namespaces (the tests' switch, a
  # variable, aside), and any global symbol that takes a bounded value.
  found=$("$nm" -C -g --defined-only "$o" |
    awk '($2 ~ /^[WVu]$/ && /fast::/ && !/extended_only/) || /Bounded/' | sed 's/^[0-9a-f]* //')
  if [ -n "$found" ]; then
    echo "$o exports bounded operations:"
    echo "$found"
    exit 1
  fi
done
[ "$seen" = 1 ] || { echo "no fast-path object among the arguments"; exit 1; }
