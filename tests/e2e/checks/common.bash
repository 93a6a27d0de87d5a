# Sourced by the checks.  A check that cannot run exits with status 77, which
# CTest reports as skipped; under CI=true, where .ci/deps has installed every
# tool, it fails instead.
cannot_run() {
  echo "cannot run: $*"
  [ "${CI:-}" = true ] && exit 1
  exit 77
}
# need TOOL...: every tool must be on PATH.
need() {
  local tool
  for tool in "$@"; do command -v "$tool" > /dev/null || cannot_run "$tool not found"; done
}
