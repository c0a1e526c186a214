#!/usr/bin/env bash
# `cmake --install` into a prefix of the test's own, and what the prefix then holds.
#   install_tree_test.sh BUILD_DIR SCRATCH ICON_SIZES...
set -uo pipefail
build=$1 scratch=$2
shift 2
for tool in desktop-file-validate man col; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
. "$(dirname "$0")/installed_tree.sh"

rm -rf "$scratch"
mkdir -p "$scratch"
trap 'rm -rf "$scratch"' EXIT
# A prefix with a blank in it: nothing may depend on the default one.
prefix="$scratch/my prefix"
if ! out=$(cmake --install "$build" --prefix "$prefix" 2>&1); then
  echo "FAIL: cmake --install: $out" >&2
  exit 1
fi
check_installed_tree "" "$prefix" "$@"
# Nothing but the program's own files: no tests, benchmarks or fuzzers.
stray=$(cd "$prefix" && find . -type f | grep -vE '^\./(bin/marivelle(-reg|-render)?|share/(applications|icons|man|marivelle)/.*)$')
[[ -z $stray ]] || fail "installed beside the program: $stray"
[[ $failures -eq 0 ]] && echo "the install tree under '$prefix' holds everything"
exit $((failures > 0))
