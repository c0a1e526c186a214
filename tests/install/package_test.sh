#!/usr/bin/env bash
# The Debian package CPack makes from the install rules: its dependencies are computed, it
# names the project as its maintainer, carries Debian's copyright file and changelog as
# lintian wants them, and unpacked into a root of the test's own it holds what an install
# does and runs from there.
#   package_test.sh BUILD_DIR SCRATCH ICON_SIZES...
set -uo pipefail
build=$1 scratch=$2
shift 2
for tool in cpack dpkg-deb dpkg-shlibdeps dpkg-parsechangelog lintian desktop-file-validate man col; do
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

# The maintainer is the project, at an address that can be written to.
maintainer=$(dpkg-deb -f "$deb" Maintainer)
[[ $maintainer =~ ^Marivelle\ developers\ \<[a-z0-9._-]+@[a-z0-9-]+(\.[a-z0-9-]+)*\.[a-z]{2,}\>$ ]] ||
  fail "the Maintainer is '$maintainer'"
[[ $maintainer == *localhost* ]] && fail "the Maintainer's address is on localhost: $maintainer"

# Debian's machine-readable copyright file, whose licence is the repository's LICENSE word for
# word (the copyright line apart, which is its own field).
doc=$scratch/root/usr/share/doc/marivelle
license=$(dirname "$0")/../../LICENSE
if [[ ! -f $doc/copyright ]]; then
  fail "usr/share/doc/marivelle/copyright is not packaged"
else
  [[ $(head -n 1 "$doc/copyright") == "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ]] ||
    fail "the copyright file is not in Debian's machine-readable format: $(head -n 1 "$doc/copyright")"
  for field in "Upstream-Name: Marivelle" "Files: *" "License: Expat" \
      "Copyright: $(sed -nE 's/^Copyright \(c\) //p' "$license")"; do
    grep -qxF -- "$field" "$doc/copyright" || fail "the copyright file has no line '$field'"
  done
  body=$(sed -n '/^License: Expat$/,$p' "$doc/copyright" | tail -n +2 | sed -E 's/^ \.$//; s/^ //')
  [[ $body == "$(sed '1,/^Copyright (c)/d' "$license" | sed '1{/^$/d}')" ]] ||
    fail "the copyright file's licence is not the LICENSE's text"
fi

# The changelog, compressed to the maximum without a name or time, naming the package's
# version and maintainer in its latest entry.
changelog=$doc/changelog.Debian.gz
if [[ ! -f $changelog ]]; then
  fail "usr/share/doc/marivelle/changelog.Debian.gz is not packaged"
else
  header=$(od -An -tx1 -N10 "$changelog" | tr -d ' \n')
  # Magic, deflate, no flags (no name), time 0, extra flags 02 (maximum compression).
  [[ $header == 1f8b0800000000000203 ]] || fail "the changelog is not gzip -9n: header $header"
  entry=$(gzip -dc "$changelog" | dpkg-parsechangelog -l - 2>&1) || fail "dpkg-parsechangelog: $entry"
  version=$(dpkg-deb -f "$deb" Version)
  grep -qxF "Version: $version" <<<"$entry" || fail "the changelog's latest entry is not $version: $entry"
  grep -qxF "Maintainer: $maintainer" <<<"$entry" || fail "the changelog's latest entry names another maintainer: $entry"
fi

# What lintian says of the package, less what only Debian's own archive cares about (a
# first upload that closes an ITP bug) and its informational tags.
tags=$(lintian --tag-display-limit 0 "$deb" 2>/dev/null | grep -E '^[EW]: ' | grep -v ' initial-upload-closes-no-bugs')
[[ -z $tags ]] || fail "lintian: $tags"

stray=$(cd "$scratch/root" && find . -type f | grep -vE '^\./usr/(bin/marivelle(-reg|-render)?|share/(applications|icons|man|marivelle)/.*|share/doc/marivelle/(copyright|changelog\.Debian\.gz))$')
[[ -z $stray ]] || fail "packaged beside the program: $stray"
[[ $failures -eq 0 ]] && echo "$(basename "$deb") holds everything; Depends: $depends"
exit $((failures > 0))
