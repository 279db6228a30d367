#!/usr/bin/env bash
# Builds the Debian package of the desktop game with CPack, with Debian's hardening flags:
#   build/package/tiledrift_<version>_<arch>.deb
# Install it with `apt install ./build/package/tiledrift_*.deb`, remove it with
# `apt remove tiledrift`. The package's identity (app id, web address, licence, maintainer) is set
# in dist/CMakeLists.txt.
set -euo pipefail
cd "$(dirname "$0")/.."
tools/deps.sh package

build=build/package
export DEB_BUILD_MAINT_OPTIONS=hardening=+all
flags="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)"
cmake -S . -B $build -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX=/usr -DCMAKE_INSTALL_BINDIR=games \
  -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" \
  -DTILEDRIFT_FALLBACK_DATA=/usr/share/tiledrift -DBUILD_TESTING=OFF -DTILEDRIFT_BENCH=OFF > /dev/null
cmake --build $build -j"$(nproc)" > /dev/null
rm -f $build/tiledrift_*.deb
(cd $build && cpack -G DEB > /dev/null)
ls $build/tiledrift_*.deb
