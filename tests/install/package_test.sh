#!/usr/bin/env bash
# The Debian package CPack makes from the install rules: its dependencies are computed, and
# unpacked into a root of the test's own it holds what an install does and runs from there.
#   package_test.sh BUILD_DIR SCRATCH ICON_SIZES...
set -uo pipefail
build=$1 scratch=$2
shift 2
for tool in cpack dpkg-deb dpkg-shlibdeps desktop-file-validate man col; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done
. "$(dirname "$0")/installed_tree.sh"

rm -rf "$scratch"
mkdir -p "$scratch/out" "$scratch/root"
trap 'rm -rf "$scratch"' EXIT
if ! out=$(cd "$build" && cpack -G DEB -B "$scratch/out" 2>&1); then
  echo "FAIL: cpack: $out" >&2
  exit 1
fi
debs=("$scratch"/out/*.deb)
[[ ${#debs[@]} -eq 1 && -f ${debs[0]} ]] || { echo "FAIL: cpack made no single .deb: ${debs[*]}" >&2; exit 1; }
deb=${debs[0]}

[[ $(dpkg-deb -f "$deb" Package) == marivelle ]] || fail "the package is not called marivelle"
depends=$(dpkg-deb -f "$deb" Depends)
# Computed from the binaries: the libraries they link, with versions.
for library in libc6 libqt6core6 libqt6gui6 libqt6widgets6 libsqlite3-0 libpng16-16 libjpeg62-turbo \
               libwebp7 libheif1 libxcb1; do
  [[ $depends =~ (^|, )$library( |,|$) ]] || fail "Depends does not name $library: $depends"
done
[[ $depends =~ libqt6core6\ \(\>=\ [0-9] ]] || fail "Depends carries no computed version: $depends"
# Qt loads its X11 platform by name; no binary shows it.
[[ $depends =~ (^|, )qt6-qpa-plugins(,|$) ]] || fail "Depends lacks Qt's platform plugins: $depends"

if ! out=$(dpkg-deb -x "$deb" "$scratch/root" 2>&1); then
  echo "FAIL: dpkg-deb -x: $out" >&2
  exit 1
fi
check_installed_tree "$scratch/root" /usr "$@"
stray=$(cd "$scratch/root" && find . -type f | grep -vE '^\./usr/(bin/marivelle(-reg|-render)?|share/(applications|icons|man|marivelle)/.*)$')
[[ -z $stray ]] || fail "packaged beside the program: $stray"
[[ $failures -eq 0 ]] && echo "$(basename "$deb") holds everything; Depends: $depends"
exit $((failures > 0))
