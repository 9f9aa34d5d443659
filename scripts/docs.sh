#!/usr/bin/env bash
# Builds the manual into build/docs/html/ from docs/ (installing missing
# packages first): the runner and the Python module are built, the option
# reference and every picture are generated from them, Sphinx turns a
# warning (a broken link, a missing picture, an unresolved reference) into
# a failure, and then the examples the pages mark are run.
#
#   bash scripts/docs.sh              build and check
#   bash scripts/docs.sh --no-check   build only (the package does this)
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
check=yes
case "${1:-}" in
  "") ;;
  --no-check) check=no ;;
  *) echo "usage: bash scripts/docs.sh [--no-check]" >&2; exit 2 ;;
esac

bash "$root/scripts/deps.sh"
build=$root/build
# An existing build folder is used as it is configured; a fresh one gets
# the usual configuration.
if [ ! -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
else
  # Configured again, so that a target added since is known to it.
  cmake "$build" >/dev/null
fi
cmake --build "$build" -j"$(nproc)" --target torvella-sim torvella-docgen torvella_python >/dev/null

out=$build/docs
sim=$build/sim/torvella-sim
python_dir=$build/python
# Sphinx reads a copy of docs/ with the generated pages and pictures beside
# it, so that nothing is written into the source tree.
rm -rf "$out/src"
mkdir -p "$out/src"
cp -a "$root/docs/." "$out/src/"
rm -rf "$out/src/tools"
mkdir -p "$out/src/generated"
"$build/docs/tools/torvella-docgen" "$out/src/generated"
bash "$root/docs/tools/pictures.sh" "$sim" "$python_dir" "$out/src/generated"

# The new manual is built beside the old one, which it replaces only once
# it is whole.
rm -rf "$out/html.new"
# Its messages name the pages in docs/, not their copies.
TORVELLA_PYTHON_DIR=$python_dir TORVELLA_SOURCE_DIR=$root PYTHONDONTWRITEBYTECODE=1 \
  /usr/bin/python3 -m sphinx -b html -W --keep-going -n -E -q -d "$out/doctrees" "$out/src" "$out/html.new" \
  2> >(sed "s|$out/src/|docs/|g" >&2)
rm -f "$out/html.new/.buildinfo"
# As Debian's own manuals do, the JavaScript that Debian packages is linked
# from libjs-sphinxdoc rather than copied (the package depends on it).
for js in "$out/html.new/_static"/*.js; do
  packaged=/usr/share/javascript/sphinxdoc/1.0/$(basename "$js")
  if [ -f "$packaged" ] && cmp -s "$js" "$packaged"; then
    ln -sf "$packaged" "$js"
  fi
done
# The theme's style sheet imports normalize.css from beside it, and its
# script carries the scrollspy it imported (docs/conf.py).
ln -s /usr/share/javascript/normalize.css/normalize.css "$out/html.new/_static/styles/normalize.css"
rm "$out/html.new/_static/scripts/gumshoe-patched.js"
rm -rf "$out/html.old"
[ ! -e "$out/html" ] || mv "$out/html" "$out/html.old"
mv "$out/html.new" "$out/html"
rm -rf "$out/html.old"
echo "manual: $out/html/index.html"

if [ "$check" = yes ]; then
  /usr/bin/python3 "$root/docs/tools/check_formats.py" "$root/docs/reference/formats.md" "$sim"
  TORVELLA_PYTHON_DIR=$python_dir /usr/bin/python3 "$root/docs/tools/check_examples.py" "$root" "$build" \
    "$root/docs" "$root/README.md"
fi
