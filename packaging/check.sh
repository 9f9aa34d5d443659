#!/usr/bin/env bash
# Builds the Debian package, installs it with apt-get as a user would, uses
# the installed programs from outside the source tree, then purges the
# package and checks that nothing of it is left. Needs root (or sudo).
# An already installed torvella is left alone: the check refuses to run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
fail() {
  echo "package check: FAIL: $*" >&2
  exit 1
}
if dpkg-query -W -f='${Status}' torvella 2>/dev/null | grep -q 'ok installed'; then
  fail "a torvella package is already installed; this check would replace and remove it (apt-get purge torvella first)"
fi

deb=$(bash "$root/scripts/package.sh" | tail -n1)
version=$(dpkg-deb -f "$deb" Version)

work=$(mktemp -d)
cleanup() {
  rm -rf "$work"
  if dpkg-query -W -f='${Status}' torvella 2>/dev/null | grep -q 'ok installed'; then
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get -o DPkg::Lock::Timeout=300 purge -y -qq torvella >/dev/null || true
  fi
}
trap cleanup EXIT

DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" timeout 600 apt-get -o DPkg::Lock::Timeout=300 install -y -qq --no-install-recommends "$deb" >/dev/null
dpkg-query -L torvella >"$work/files"
dpkg-deb -c "$deb" >"$work/contents"

cd "$work"
[ "$(command -v torvella-sim)" = /usr/bin/torvella-sim ] || fail "torvella-sim is not /usr/bin/torvella-sim on the PATH"
said=$(timeout 30 torvella-sim --version)
[ "$said" = "torvella-sim $version" ] || fail "torvella-sim --version says '$said', not 'torvella-sim $version'"
timeout 120 torvella-sim --seed 1 --steps 200 --png world.png 2>/dev/null
file -b world.png | grep -q '^PNG image data, 404 x 404,' || fail "the short run wrote no 404 x 404 picture: $(file -b world.png)"

said=$(timeout 30 torvella --version)
[ "$said" = "torvella $version" ] || fail "torvella --version says '$said', not 'torvella $version'"

# The manual pages: in the package, and found by man where the system keeps
# manual pages at all (minimal container images often leave them out).
for p in torvella torvella-sim; do
  grep -q "\./usr/share/man/man1/$p\.1\.gz$" "$work/contents" || fail "the package has no manual page for $p"
  if command -v man >/dev/null && [ -e "/usr/share/man/man1/$p.1.gz" ]; then
    man -w "$p" >/dev/null || fail "man $p finds no page"
  fi
done

# The HTML manual, with the JavaScript it links from libjs-sphinxdoc there.
[ -f /usr/share/doc/torvella/html/index.html ] || fail "the package has no /usr/share/doc/torvella/html/index.html"
while read -r link; do
  [ -e "$link" ] || fail "the manual's $link leads nowhere: $(readlink "$link")"
done < <(find /usr/share/doc/torvella/html -type l)
if command -v man >/dev/null && [ -e /usr/share/man/man1/torvella-sim.1.gz ]; then
  MANWIDTH=200 man --nh --nj torvella-sim 2>/dev/null | col -b | grep -q "/usr/share/doc/torvella/html/index.html" ||
    fail "man torvella-sim does not point to the HTML manual"
fi

if [ -d "$root/python" ]; then
  # Debian's own interpreter, started in the temporary directory so that
  # nothing of the source or build tree is on its path, must find the
  # installed module, and its world must be the installed runner's.
  timeout 120 torvella-sim --seed 1 --steps 200 --csv marked.csv 2>/dev/null
  column=$(head -n1 marked.csv | tr , '\n' | grep -n -x marked | cut -d: -f1 || true)
  [ -n "$column" ] || fail "the runner's --csv has no column named marked: $(head -n1 marked.csv)"
  expected=$(tail -n1 marked.csv | cut -d, -f"$column")
  got=$(timeout 120 env -u PYTHONPATH /usr/bin/python3 -c '
import torvella
print(torvella.__file__)
print(torvella.__version__)
w = torvella.World(seed=1)
w.step(200)
print(w.marked)')
  case "$(sed -n 1p <<<"$got")" in
    /usr/lib/python3/dist-packages/torvella*) ;;
    *) fail "/usr/bin/python3 imports torvella from $(sed -n 1p <<<"$got"), not from the package" ;;
  esac
  [ "$(sed -n 2p <<<"$got")" = "$version" ] || fail "torvella.__version__ is $(sed -n 2p <<<"$got"), not $version"
  [ "$(sed -n 3p <<<"$got")" = "$expected" ] ||
    fail "the installed module's world marks $(sed -n 3p <<<"$got") cells after 200 steps, the runner's $expected"
fi
echo "package check: installed $deb; what it installed works from $work"

DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" timeout 300 apt-get -o DPkg::Lock::Timeout=300 purge -y -qq torvella >/dev/null
if dpkg-query -L torvella >/dev/null 2>&1; then fail "dpkg still lists files of torvella after the purge"; fi
left=()
while read -r path; do
  # Directories such as /usr/share/icons/hicolor belong to other packages too.
  if [ -e "$path" ] && [ ! -d "$path" ]; then left+=("$path"); fi
done <"$work/files"
[ -e /usr/share/doc/torvella ] && left+=(/usr/share/doc/torvella)
[ ${#left[@]} -eq 0 ] || fail "left behind after the purge: ${left[*]}"
echo "package check: purged; nothing of the package is left"
