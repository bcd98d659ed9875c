#!/usr/bin/env bash
# Builds the Debian package from a clean copy of the source tree (the files git tracks, or all
# but the build folders outside a git checkout) and leaves the .deb in the folder given.
set -euo pipefail
out=${1:-build-deb}
cd "$(dirname "$0")/.."
version=$(dpkg-parsechangelog -S Version)
upstream=${version%-*}
# The version is CMakeLists.txt's; the changelog's entry must name the same.
project_version=$(sed -n 's/^project([a-z_]* VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
if [ "$upstream" != "$project_version" ]; then
    echo "debian/changelog is at $upstream, CMakeLists.txt's project() at $project_version" >&2
    exit 1
fi
rm -rf "$out"
tree="$out/quorivn-$upstream"
mkdir -p "$tree"
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z --cached --others --exclude-standard |
        while IFS= read -r -d '' file; do [ -e "$file" ] && printf '%s\0' "$file"; done |
        xargs -0 cp --parents -t "$tree"
else
    tar --exclude='./build*' --exclude='./.git' -cf - . | tar -xf - -C "$tree"
fi
(cd "$tree" && dpkg-buildpackage -us -uc -b -j"${JOBS:-4}")
echo "Package: $(ls "$out"/*.deb)"
