#!/usr/bin/env bash
# `cmake --install` into a prefix of the test's own, and what the prefix then holds; and
# that everything the install (and the package) takes from the build tree is made by the
# three programs' targets, which are all ./run builds.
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
# The licence as the repository has it.
cmp -s "$prefix/share/doc/marivelle/copyright" "$(dirname "$0")/../../LICENSE" ||
  fail "share/doc/marivelle/copyright is not the LICENSE"

# Every file of the build tree that the install rules and the package's own script copy is a
# node of the programs' build graph: building marivelle, marivelle-reg and marivelle-render
# makes it, as ./run does before an install.
if [[ -f $build/build.ninja ]]; then
  graph=$(ninja -C "$build" -t graph marivelle marivelle-reg marivelle-render 2>/dev/null)
  made=$(grep -oE 'label="[^"]+"' <<<"$graph" | sed -E 's/^label="(.*)"$/\1/' | sort -u)
  copied=$(find "$build" \( -name cmake_install.cmake -o -name package_documents.cmake \) -print0 |
    xargs -0 grep -ohE '"'"$build"'/[^"$]+"' | tr -d '"' | grep -v '\.cmake$' | sort -u)
  [[ $copied == *".1.gz"* && $copied == *"changelog.Debian.gz"* ]] ||
    fail "found none of the build tree's files the install copies: $copied"
  for file in $copied; do
    relative=${file#"$build"/}
    grep -qxF -- "$relative" <<<"$made" || grep -qxF -- "$file" <<<"$made" ||
      fail "the install copies $relative, which building the three programs does not make"
  done
fi
# Nothing but the program's own files: no tests, benchmarks or fuzzers.
stray=$(cd "$prefix" && find . -type f | grep -vE '^\./(bin/marivelle(-reg|-render)?|share/(applications|icons|man|marivelle)/.*|share/doc/marivelle/copyright)$')
[[ -z $stray ]] || fail "installed beside the program: $stray"
[[ $failures -eq 0 ]] && echo "the install tree under '$prefix' holds everything"
exit $((failures > 0))
