#!/usr/bin/env bash
# Installs the Debian packages that the parts named on the command line need, with sudo when not
# root; does nothing when all of them are there. The parts:
#   run    building and running the programs (make, make run, make install)
#   test   the tests, benchmarks, static checks and the Debian package (make test, make bench,
#          make tidy, make deb); needs run too
#   cross  the cross builds and their tests (make test-aarch64, make test-i686): the foreign
#          dpkg architectures, the cross compilers, qemu and the other machines' libraries
# With no part named: run.
set -euo pipefail

# Running: the build tools and the program's own libraries.
run_packages=(g++ make cmake pkg-config
              libasound2-dev libmpfr-dev libcli11-dev nlohmann-json3-dev
              # the window display, and its font at run time
              libsdl2-dev libx11-dev zlib1g-dev console-data)

# Testing: the test libraries and tools, the benchmarks, the static checks, and the Debian
# package, the manual pages and the desktop entry with their tests; cairo for quorivn-measure's
# plots, which a build without it leaves out.
test_packages=(libgtest-dev libgmock-dev libbenchmark-dev libvterm-dev faketime libcairo2-dev
               clang libclang-rt-dev clang-format clang-tidy
               debhelper dpkg-dev fakeroot lintian desktop-file-utils groff-base man-db
               stress-ng
               # the window's tests: a display server of their own, typed at through XTest
               xvfb libxtst-dev)

# Cross: the cross compilers and the emulator, and each foreign machine's libraries for the
# programs and their tests.
cross_architectures=(arm64 i386)
cross_packages=(g++-aarch64-linux-gnu g++-i686-linux-gnu qemu-user)
for arch in "${cross_architectures[@]}"; do
    cross_packages+=("libasound2-dev:$arch" "libgtest-dev:$arch" "libgmock-dev:$arch"
                     "libvterm-dev:$arch" "libmpfr-dev:$arch" "libbenchmark-dev:$arch"
                     "libfaketime:$arch")
done

[ $# -gt 0 ] || set -- run
packages=()
architectures=()
for part in "$@"; do
    case $part in
    run) packages+=("${run_packages[@]}") ;;
    test) packages+=("${test_packages[@]}") ;;
    cross)
        packages+=("${cross_packages[@]}")
        architectures+=("${cross_architectures[@]}")
        ;;
    *)
        echo "setup.sh: no part named $part (run, test, cross)" >&2
        exit 2
        ;;
    esac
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
for arch in "${architectures[@]}"; do
    dpkg --print-foreign-architectures | grep -qx "$arch" \
        || "${sudo[@]}" dpkg --add-architecture "$arch"
done
"${sudo[@]}" apt-get update
DEBIAN_FRONTEND=noninteractive "${sudo[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
