#!/bin/sh
# unfused.sh OBJDUMP OBJECT...: fails where an AVX2 object of the fast paths
# holds a fused multiply-add (their bounds count each rounding apart), or
# where there is no such object to look at.
objdump=$1
shift
seen=0
for o in "$@"; do
  case $o in
    *_avx2.cpp.o)
      seen=1
      found=$("$objdump" -d "$o" | grep -c 'vf[n]*m[as][du][db]') || true
      if [ "$found" != 0 ]; then
        echo "$o: $found fused multiply-adds"
        exit 1
      fi
      ;;
  esac
done
[ "$seen" = 1 ] || { echo "no AVX2 object among the arguments"; exit 1; }
