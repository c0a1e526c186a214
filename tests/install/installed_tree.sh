# What an installed Marivelle must hold, checked under a root and prefix: sourced by the
# install-tree and package tests. Each check that fails says what is wrong; the caller
# ends with the number of failures.
#
#   check_installed_tree ROOT PREFIX ICON_SIZES...
#
# ROOT/PREFIX is the installed prefix (ROOT is a staging root, or empty).

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

# The options a program's --help names ("--size", "/p"), one a line.
options_in_usage() {
  grep -oE '(^|[ [|,(])(--[a-z][a-z-]*|/[a-z?])' | sed -E 's/^[ [|,(]//' | sort -u
}

# The page as a reader sees it, with hyphenation off so no option is split across lines.
rendered_page() {
  MANWIDTH=200 MAN_KEEP_FORMATTING= man --nh --nj -E UTF-8 -l "$1" 2>/dev/null | col -b
}

check_installed_tree() {
  local root=$1 prefix=$2
  shift 2
  local top=$root$prefix
  local program

  for program in marivelle marivelle-reg marivelle-render; do
    [[ -x $top/bin/$program ]] || fail "bin/$program is not installed or not executable"
  done
  local version
  if ! version=$("$top/bin/marivelle" --version 2>&1); then
    fail "marivelle --version failed: $version"
  elif [[ ! $version =~ ^marivelle\ [0-9]+\.[0-9]+ ]]; then
    fail "marivelle --version said '$version'"
  fi

  # The desktop entry: valid, starting window mode, with the options as an action, its icon
  # and the class the program's windows carry.
  local entry=$top/share/applications/marivelle.desktop
  if [[ ! -f $entry ]]; then
    fail "share/applications/marivelle.desktop is not installed"
  else
    local said
    said=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $said"
    [[ -z $said ]] || fail "desktop-file-validate warns: $said"
    grep -qx 'Exec=marivelle /s' "$entry" || fail "the desktop entry does not start window mode"
    grep -qx 'Exec=marivelle /c' "$entry" || fail "the desktop entry has no action for the options"
    grep -qx 'Actions=Options;' "$entry" || fail "the desktop entry lists no options action"
    grep -qx 'Icon=marivelle' "$entry" || fail "the desktop entry names another icon"
    grep -qx 'StartupWMClass=marivelle' "$entry" || fail "the desktop entry names another window class"
  fi
  local autostart=$top/share/marivelle/marivelle-desktop-mode.desktop
  if [[ ! -f $autostart ]]; then
    fail "share/marivelle/marivelle-desktop-mode.desktop is not installed"
  else
    local said
    said=$(desktop-file-validate "$autostart" 2>&1) || fail "the autostart example: $said"
    grep -qx 'Exec=marivelle --desktop' "$autostart" || fail "the autostart example does not start desktop mode"
  fi

  # The icon in each size, a PNG of that size.
  local size
  for size in "$@"; do
    local icon=$top/share/icons/hicolor/${size}x${size}/apps/marivelle.png
    if [[ ! -f $icon ]]; then
      fail "the ${size}x${size} icon is not installed"
      continue
    fi
    local header
    header=$(od -An -tx1 -j12 -N12 "$icon" | tr -d ' \n')
    local expected
    expected=$(printf '49484452%08x%08x' "$size" "$size")
    [[ $header == "$expected" ]] || fail "the ${size}x${size} icon is not a PNG of that size ($header)"
  done
  local extra
  extra=$(find "$top/share/icons" -name '*.png' | wc -l)
  [[ $extra -eq $# ]] || fail "$extra icons installed for $# sizes"

  # The manual pages: rendered without a warning, each naming every option its program's
  # --help names, the store's path and the environment its program reads.
  local page
  for program in marivelle marivelle-reg marivelle-render; do
    page=$top/share/man/man1/$program.1.gz
    if [[ ! -f $page ]]; then
      fail "the manual page $program(1) is not installed"
      continue
    fi
    local warnings
    warnings=$(MANWIDTH=80 man --warnings -E UTF-8 -l "$page" 2>&1 >/dev/null)
    [[ -z $warnings ]] || fail "man -l $program(1) warns: $warnings"
    local text
    text=$(rendered_page "$page")
    [[ $text == *"NAME"*"$program"* ]] || fail "$program(1) does not render"
    # Each as an entry of its own: a tag at the margin of a list, such as "--help, -h".
    local option pattern
    while read -r option; do
      [[ -z $option ]] && continue
      pattern="^ {7}([^ ,]+( [a-z]+)?, )*${option//\?/\\?}([ ,=]|\$)"
      grep -qE -- "$pattern" <<<"$text" || fail "$program(1) has no entry for $option, which --help names"
    done < <("$top/bin/$program" --help | options_in_usage)
  done
  local text
  text=$(rendered_page "$top/share/man/man1/marivelle.1.gz")
  for named in MARIVELLE_REGISTRY MARIVELLE_DEBUG MARIVELLE_SIMD MARIVELLE_SEED XSCREENSAVER_WINDOW \
      'marivelle/registry.db' 'EXIT STATUS' EXAMPLES '--root' '--window-id' '/p'; do
    grep -qF -- "$named" <<<"$text" || fail "marivelle(1) does not name $named"
  done
  text=$(rendered_page "$top/share/man/man1/marivelle-reg.1.gz")
  for named in MARIVELLE_REGISTRY 'marivelle/registry.db' 'EXIT STATUS' EXAMPLES; do
    grep -qF -- "$named" <<<"$text" || fail "marivelle-reg(1) does not name $named"
  done
}
