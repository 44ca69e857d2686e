#!/usr/bin/env bash
# Builds the Debian package varu_<version>_amd64.deb in build-deb/: a release build with
# Debian's hardening flags, laid out for /usr (the program tree in /usr/lib/varu, links in
# /usr/bin), packed by CPack's DEB generator with the dependencies dpkg-shlibdeps finds.
# Prints the package's path on its last line.
#   scripts/package.sh [BUILD_DIR]
set -euo pipefail
cd "$(dirname "$0")/.."

./scripts/packages.sh

BUILD_DIR=${1:-build-deb}
LOCK=/tmp/varu-build.lock

# Debian's compiler and linker flags for packages (stack protector, fortified functions,
# read-only relocations, bind now); CMake has no CPPFLAGS, so they join the C++ flags.
eval "$(DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --export=sh)"
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release -DVARU_WERROR=ON \
  -DVARU_BUILD_TESTS=OFF -DCMAKE_INSTALL_PREFIX=/usr -DVARU_INSTALL_APPDIR=lib/varu \
  -DCMAKE_CXX_FLAGS="$CPPFLAGS $CXXFLAGS" -DCMAKE_EXE_LINKER_FLAGS="$LDFLAGS" \
  -DCMAKE_SHARED_LINKER_FLAGS="$LDFLAGS" >/dev/null
flock "$LOCK" cmake --build "$BUILD_DIR" -j2

# CPack strips the programs and runs dpkg-shlibdeps on each: under the lock as well.
rm -f "$BUILD_DIR"/varu_*.deb
(cd "$BUILD_DIR" && flock "$LOCK" cpack -G DEB)
deb=$(ls "$BUILD_DIR"/varu_*_amd64.deb)

# Judged by Debian's own checker (errors fail; warnings and notes are shown) and the menu
# entry by desktop-file-validate.
lintian --fail-on error --display-level '>=info' "$deb" >&2
entry=$(mktemp -d)
trap 'rm -rf "$entry"' EXIT
dpkg-deb -x "$deb" "$entry"
desktop-file-validate "$entry/usr/share/applications/VaruPC.desktop"
echo "$(pwd)/$deb"
