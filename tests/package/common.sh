# Sourced by the package tests: the package file from the first argument, a scratch folder removed at
# exit, and small assertions that name what failed.
set -euo pipefail
deb=${1:?usage: $0 PACKAGE.deb}
if [ ! -f "$deb" ]; then
  echo "SKIP: no package at $deb (build it with: bash scripts/package)"
  exit 77
fi
scratch=$(mktemp -d)
cleanup_steps=("rm -rf '$scratch'")
cleanup() { for ((i = ${#cleanup_steps[@]} - 1; i >= 0; i--)); do eval "${cleanup_steps[i]}" || true; done; }
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}
expect_eq() {  # expect_eq WHAT ACTUAL EXPECTED
  [ "$2" = "$3" ] || fail "$1: got '$2', expected '$3'"
}
