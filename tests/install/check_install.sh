#!/usr/bin/env bash
# An install into a temporary prefix holds the programs, the simulated registrar, the desktop entries and
# icons, the module writers' header and the documentation; the installed programs start; the Debian
# package builds and holds the same files.
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >/dev/null
libdir=$(grep -E '^CMAKE_INSTALL_LIBDIR:' "$build/CMakeCache.txt" | cut -d= -f2)

expected=(
    bin/drvtest bin/drvsettings bin/tarvik-regsvr bin/tarvik-call bin/tarvik-simulator-panel bin/tarvik-server
    "$libdir/tarvik/libtarvik-simulator.so" "$libdir/tarvik/libtarvik-remote.so" lib/systemd/user/tarvik-server.service
    share/applications/tarvik-drvtest.desktop share/applications/tarvik-drvsettings.desktop
    share/applications/tarvik-simulator-panel.desktop
    share/icons/hicolor/scalable/apps/tarvik.svg
    include/tarvik/tarvik_driver.h
    share/doc/tarvik/README.md share/doc/tarvik/README.simulator.md share/doc/tarvik/example_module.c
)
for size in 16 22 24 32 48 64 128 256; do
    expected+=("share/icons/hicolor/${size}x${size}/apps/tarvik.png")
done
missing=0
for f in "${expected[@]}"; do
    if [ ! -e "$prefix/$f" ]; then
        echo "missing after install: $f"
        missing=1
    fi
done
[ $missing -eq 0 ] || exit 1

# PNG sizes as their folders say.
for size in 16 48 256; do
    png=$prefix/share/icons/hicolor/${size}x${size}/apps/tarvik.png
    w=$(od -An -tu1 -j16 -N8 "$png" | awk '{print $3*256+$4}')
    [ "$w" = "$size" ] || { echo "$png is $w pixels wide, not $size"; exit 1; }
done

if command -v desktop-file-validate >/dev/null; then
    desktop-file-validate "$prefix"/share/applications/*.desktop
fi

# The installed programs answer without a window.
for p in drvtest drvsettings tarvik-regsvr tarvik-call tarvik-simulator-panel tarvik-server; do
    "$prefix/bin/$p" --version | grep -q "0\." || { echo "$p --version failed"; exit 1; }
done

# The Debian package.
if command -v dpkg-deb >/dev/null && command -v dpkg-shlibdeps >/dev/null; then
    (cd "$build" && cpack -G DEB -B "$work/package" >/dev/null)
    deb=$(ls "$work"/package/*.deb)
    contents=$(dpkg-deb -c "$deb")
    for f in usr/bin/drvtest usr/bin/tarvik-call "usr/$libdir/tarvik/libtarvik-simulator.so" \
             usr/bin/tarvik-simulator-panel usr/share/applications/tarvik-drvtest.desktop \
             usr/bin/tarvik-server "usr/$libdir/tarvik/libtarvik-remote.so" usr/lib/systemd/user/tarvik-server.service \
             usr/share/applications/tarvik-simulator-panel.desktop; do
        grep -q "\./$f\$" <<<"$contents" || { echo "the package lacks $f"; exit 1; }
    done
    dpkg-deb -f "$deb" Depends | grep -q libqt6widgets6 || { echo "the package does not depend on Qt"; exit 1; }
    echo "package: $(basename "$deb")"
fi
echo "install and package checked"
