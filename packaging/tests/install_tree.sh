#!/usr/bin/env bash
# Installs a built tree under a temporary prefix, as `cmake --install build
# --prefix P` does, and checks what a user finds there: every file in its
# place, the icons in their sizes, the desktop entry and the AppStream file
# valid, the manual pages in step with the programs' --help and pointing to
# the HTML manual, the HTML manual where it was built, and the one version
# everywhere.
#
#   install_tree.sh BUILD-DIR VERSION WITH-WINDOW(ON|OFF) PROGRAM-WITH-MANUAL-PAGE...
set -euo pipefail
build=$1 version=$2 window=$3
shift 3
paged=("$@")
id=org.torvella.torvella

prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
fail() {
  echo "install_tree: FAIL: $*" >&2
  exit 1
}

cmake --install "$build" --prefix "$prefix" >/dev/null

expected=(
  bin/torvella-sim
  "share/applications/$id.desktop"
  "share/metainfo/$id.metainfo.xml"
  "share/icons/hicolor/scalable/apps/$id.svg"
  share/doc/torvella/README.md
  share/doc/torvella/copyright
  share/doc/torvella/changelog.gz
  share/doc/torvella/examples/slurm/submit.sh
  share/doc/torvella/examples/slurm/sweep.sbatch
  share/doc/torvella/examples/slurm/merge.sbatch
)
[ "$window" = ON ] && expected+=(bin/torvella)
for p in "${paged[@]}"; do expected+=("share/man/man1/$p.1.gz"); done
for f in "${expected[@]}"; do
  [ -f "$prefix/$f" ] || fail "$f is not installed"
done
for f in "$prefix"/bin/*; do
  [ -x "$f" ] || fail "$f is not executable"
done

# The pictures the installed README shows are installed beside it.
while read -r picture; do
  [ -f "$prefix/share/doc/torvella/$picture" ] || fail "the README shows $picture, which is not installed"
done < <(grep -o '](docs/[^)]*)' "$prefix/share/doc/torvella/README.md" | sed 's/^](//; s/)$//')

# The HTML manual, where scripts/docs.sh has built it: every file of it,
# and its links to Debian's JavaScript kept as links that lead there.
manual=$build/docs/html
if [ -f "$manual/index.html" ]; then
  installed=$prefix/share/doc/torvella/html
  [ -f "$installed/index.html" ] || fail "the manual built in $manual is not installed"
  diff <(cd "$manual" && find . | LC_ALL=C sort) <(cd "$installed" && find . | LC_ALL=C sort) >/dev/null ||
    fail "the installed manual's files differ from the built one's: $(diff <(cd "$manual" && find . | LC_ALL=C sort) <(cd "$installed" && find . | LC_ALL=C sort) | head -5)"
  links=0
  while read -r link; do
    target=$(readlink "$installed/$link")
    [ "$target" = "$(readlink "$manual/$link")" ] || fail "the manual's $link leads to $target, not where the built one's leads"
    case "$target" in /usr/share/javascript/*) ;; *) fail "the manual's $link leads to $target, outside Debian's JavaScript" ;; esac
    [ -e "$installed/$link" ] || fail "the manual's $link leads nowhere ($target)"
    links=$((links + 1))
  done < <(cd "$manual" && find . -type l)
  [ "$links" -gt 0 ] || fail "the manual carries its own copies of the JavaScript libjs-sphinxdoc packages"
  grep -q 'href="reference/options.html"' "$installed/index.html" || fail "the installed manual's front page does not lead to the option reference"
fi

for size in 16 22 24 32 48 64 128 256; do
  png="share/icons/hicolor/${size}x${size}/apps/$id.png"
  [ -f "$prefix/$png" ] || fail "$png is not installed"
  file -b "$prefix/$png" | grep -q "^PNG image data, $size x $size," || fail "$png is not a $size x $size PNG: $(file -b "$prefix/$png")"
done

# The desktop entry starts an installed program and names an installed icon.
desktop="$prefix/share/applications/$id.desktop"
desktop-file-validate "$desktop" || fail "desktop-file-validate refuses $id.desktop"
exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
icon_name=$(sed -n 's/^Icon=//p' "$desktop")
[ "$window" = OFF ] || [ -x "$prefix/bin/$exec_name" ] || fail "Exec=$exec_name is not an installed program"
[ "$icon_name" = "$id" ] || fail "Icon=$icon_name is not the installed icon $id"

appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml" >/dev/null ||
  fail "appstreamcli validate refuses $id.metainfo.xml: $(appstreamcli validate --no-net "$prefix/share/metainfo/$id.metainfo.xml")"
grep -q "<release version=\"$version\" date=\"[0-9-]*\"/>" "$prefix/share/metainfo/$id.metainfo.xml" ||
  fail "the AppStream file does not name release $version"
grep -q "<launchable type=\"desktop-id\">$id.desktop</launchable>" "$prefix/share/metainfo/$id.metainfo.xml" ||
  fail "the AppStream file does not launch $id.desktop"

changelog_version=$(zcat "$prefix/share/doc/torvella/changelog.gz" | dpkg-parsechangelog -l- -S Version)
[ "$changelog_version" = "$version" ] ||
  fail "the changelog's newest entry is $changelog_version, the project is $version: add an entry to packaging/changelog"

for p in "${paged[@]}"; do
  run=("$prefix/bin/$p")
  [ "$p" = torvella ] && run=(env QT_QPA_PLATFORM=offscreen timeout 30 "$prefix/bin/$p")
  said=$("${run[@]}" --version | head -n1)
  [ "$said" = "$p $version" ] || fail "$p --version says '$said', not '$p $version'"
  # Every option the program's --help lists is in its manual page.
  page=$(zcat "$prefix/share/man/man1/$p.1.gz" | sed 's/\\-/-/g')
  grep -q "^\.TH $(echo "$p" | tr a-z A-Z) \"1\"" <<<"$page" || fail "$p.1 has no title line for $p(1)"
  grep -q "$p $version" <<<"$page" || fail "$p.1 does not name version $version"
  grep -q "/usr/share/doc/torvella/html/index.html" <<<"$page" || fail "$p.1 does not point to the HTML manual"
  while read -r option; do
    grep -q -e "$option" <<<"$page" || fail "$p.1 lacks $option, which $p --help lists"
  done < <("${run[@]}" --help | grep -o -e '--[a-z][a-z-]*' | sort -u)
done
echo "install_tree: everything in place under a prefix"
