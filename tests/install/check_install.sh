#!/usr/bin/env bash
# An install into a temporary prefix holds the programs, the simulated registrar, the desktop entries and
# icons, the module writers' header, the documentation, the manual pages and the bash completion; the
# installed programs start; the Debian package builds and holds the same files, its programs stripped,
# and their debug symbols come in a package of their own (-dbgsym).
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
    share/bash-completion/completions/tarvik-call
)
programs=(drvtest drvsettings tarvik-regsvr tarvik-call tarvik-simulator-panel tarvik-server)
for p in "${programs[@]}"; do
    expected+=("share/man/man1/$p.1.gz")
done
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

# The manual pages are the programs' --help, with a name line of their own.
for p in "${programs[@]}"; do
    page=$(gzip -dc "$prefix/share/man/man1/$p.1.gz")
    grep -q "^\.TH ${p^^} \"1\"" <<<"$page" || { echo "$p.1: no title"; exit 1; }
    grep -q "^$p \\\\- .*Тарвик" <<<"$page" || { echo "$p.1: no name line"; exit 1; }
    grep -q "Использование: " <<<"$page" || { echo "$p.1: not made from --help"; exit 1; }
    grep -q "^\.TH .* \"$p [0-9]" <<<"$page" || { echo "$p.1: not made from --version"; exit 1; }
done
callPage=$(gzip -dc "$prefix/share/man/man1/tarvik-call.1.gz")
grep -q 'describe' <<<"$callPage" || { echo "tarvik-call.1 lacks --describe"; exit 1; }

# The installed programs answer without a window.
for p in drvtest drvsettings tarvik-regsvr tarvik-call tarvik-simulator-panel tarvik-server; do
    "$prefix/bin/$p" --version | grep -q "0\." || { echo "$p --version failed"; exit 1; }
done

# The Debian package: the programs and the module stripped, their debug symbols in tarvik-toolkit-dbgsym.
if command -v dpkg-deb >/dev/null && command -v dpkg-shlibdeps >/dev/null; then
    (cd "$build" && cpack -G DEB -B "$work/package" >/dev/null)
    deb=$(ls "$work"/package/*.deb)
    dbgsym=$(ls "$work"/package/*-dbgsym_*.ddeb)
    contents=$(dpkg-deb -c "$deb")
    for f in usr/bin/drvtest usr/bin/tarvik-call "usr/$libdir/tarvik/libtarvik-simulator.so" \
             usr/bin/tarvik-simulator-panel usr/share/applications/tarvik-drvtest.desktop \
             usr/bin/tarvik-server "usr/$libdir/tarvik/libtarvik-remote.so" usr/lib/systemd/user/tarvik-server.service \
             usr/share/applications/tarvik-simulator-panel.desktop \
             usr/share/bash-completion/completions/tarvik-call; do
        grep -q "\./$f\$" <<<"$contents" || { echo "the package lacks $f"; exit 1; }
    done
    for p in "${programs[@]}"; do
        grep -q "\./usr/share/man/man1/$p.1.gz\$" <<<"$contents" || { echo "the package lacks $p.1.gz"; exit 1; }
    done
    dpkg-deb -f "$deb" Depends | grep -q libqt6widgets6 || { echo "the package does not depend on Qt"; exit 1; }
    [ "$(dpkg-deb -f "$dbgsym" Package)" = "tarvik-toolkit-dbgsym" ] || { echo "no tarvik-toolkit-dbgsym"; exit 1; }
    version=$(dpkg-deb -f "$deb" Version)
    dpkg-deb -f "$dbgsym" Depends | grep -qx "tarvik-toolkit (= $version)" ||
        { echo "the dbgsym package does not depend on its package"; exit 1; }
    dpkg-deb -x "$deb" "$work/deb"
    dpkg-deb -x "$dbgsym" "$work/dbgsym"
    elves=("$work/deb/usr/bin/${programs[0]}")
    for p in "${programs[@]:1}"; do elves+=("$work/deb/usr/bin/$p"); done
    elves+=("$work/deb/usr/$libdir/tarvik/libtarvik-simulator.so")
    for f in "${elves[@]}"; do
        sections=$(readelf -S -W "$f")
        if grep -qE '\.debug_info|\.symtab' <<<"$sections"; then
            echo "$(basename "$f") is not stripped in the package"
            exit 1
        fi
        id=$(readelf -n "$f" | sed -n 's/.*Build ID: \([0-9a-f]*\).*/\1/p')
        debug=$work/dbgsym/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug
        [ -n "$id" ] && [ -f "$debug" ] || { echo "no debug symbols for $(basename "$f") (build ID $id)"; exit 1; }
        debugSections=$(readelf -S -W "$debug" 2>/dev/null)
        grep -q '\.debug_info' <<<"$debugSections" || { echo "$debug holds no debug information"; exit 1; }
        # Stripped, each is smaller than the file the build made.
        built=$(find "$build" -path '*/_CPack_Packages' -prune -o -name "$(basename "$f")" -type f -perm -u+x -print |
                head -1)
        [ "$(stat -c %s "$f")" -lt "$(stat -c %s "$built")" ] || { echo "$(basename "$f") is no smaller"; exit 1; }
    done
    echo "package: $(basename "$deb") ($(stat -c %s "$deb") bytes), $(basename "$dbgsym") ($(stat -c %s "$dbgsym") bytes)"
fi
echo "install and package checked"
