#!/usr/bin/env bash
# Installs what is missing, builds, makes sure a driver is registered under QRM.Tarvik402TK.1 (the
# simulated registrar when none is) and starts drvtest.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh run
cmake -S . -B build/run -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVIK_BUILD_TESTS=OFF -DTARVIK_BUILD_BENCH=OFF >/dev/null
cmake --build build/run --parallel "$(nproc)"

# Keeps a working registration of another module; registers ours when nothing usable is registered.
build/run/tools/tarvik-regsvr register --if-unregistered build/run/simulator/libtarvik-simulator.so

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ] && [ "${QT_QPA_PLATFORM:-}" != offscreen ]; then
    echo "No display is available (neither DISPLAY nor WAYLAND_DISPLAY is set)." >&2
    echo "Start drvtest on a virtual display instead:" >&2
    echo "    xvfb-run -a -s '-screen 0 1280x1024x24' build/run/drvtest/drvtest" >&2
    exit 1
fi
exec build/run/drvtest/drvtest
