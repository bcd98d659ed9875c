#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need; does nothing when all are there.
# Besides the build machine's own, the cross builds need Debian's cross compilers, qemu for
# 64-bit ARM, and the libraries of both other machines from their multiarch packages.
set -euo pipefail
packages=(g++ make cmake pkg-config libgtest-dev libgmock-dev libbenchmark-dev
          libasound2-dev libvterm-dev libmpfr-dev libcli11-dev nlohmann-json3-dev libcairo2-dev
          faketime clang libclang-rt-dev clang-format clang-tidy
          # the Debian package, the manual pages and the desktop entry, and their tests
          debhelper dpkg-dev fakeroot lintian desktop-file-utils groff-base man-db
          # the cross builds and their tests
          g++-aarch64-linux-gnu g++-i686-linux-gnu qemu-user)
foreign=(arm64 i386)
for arch in "${foreign[@]}"; do
    packages+=("libasound2-dev:$arch" "libgtest-dev:$arch" "libgmock-dev:$arch"
               "libvterm-dev:$arch" "libmpfr-dev:$arch" "libbenchmark-dev:$arch"
               "libfaketime:$arch")
done
missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' \
        || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0
echo "Installing: ${missing[*]}"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
for arch in "${foreign[@]}"; do
    dpkg --print-foreign-architectures | grep -qx "$arch" \
        || "${sudo[@]}" dpkg --add-architecture "$arch"
done
"${sudo[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
