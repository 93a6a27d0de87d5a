#!/usr/bin/env bash
# Every test has a deadline of its own (a hang fails in seconds, not at
# CTest's default of 25 minutes): a test added without one is named here.
set -u
source "$(dirname "$0")/common.bash"
need ctest python3
ctest --test-dir "$1" --show-only=json-v1 2>/dev/null | python3 -c '
import json, sys
tests = json.load(sys.stdin)["tests"]
missing = [t["name"] for t in tests
           if not any(p["name"] == "TIMEOUT" and float(p["value"]) > 0 for p in t.get("properties", []))]
for name in missing:
    print(f"{name}: no TIMEOUT")
sys.exit(1 if missing or not tests else 0)
'
