#!/usr/bin/env bash
# Takes the Bravura music font (SIL Open Font License) from the npm registry
# into .cache/fonts/ of the source tree; never committed.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dest="$root/.cache/fonts"
version="1.0.2"
if [ -s "$dest/Bravura.otf" ]; then
  exit 0
fi
mkdir -p "$dest"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
(cd "$work" && npm pack --silent "@vexflow-fonts/bravura@$version" >/dev/null)
tar -xzf "$work"/vexflow-fonts-bravura-*.tgz -C "$work" package/bravura.otf package/LICENSE.txt
cp "$work/package/bravura.otf" "$dest/Bravura.otf.tmp"
cp "$work/package/LICENSE.txt" "$dest/Bravura-LICENSE.txt"
mv "$dest/Bravura.otf.tmp" "$dest/Bravura.otf"
echo "fetch-font: Bravura $version in $dest"
