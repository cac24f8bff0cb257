#!/usr/bin/env bash
# Installs the Debian packages the toolkit needs that are not there yet.
#   install-deps.sh build   what building and testing need (the server's tests drive Debian's chromium headless
#                           through python3-selenium and make TLS certificates with openssl)
#   install-deps.sh run     that, plus what a person needs to see the windows
set -euo pipefail
what=${1:-build}

# libzint-dev encodes the bar codes of the drawn tape, fonts-dejavu-core is the printer's font it is drawn
# in; libzxing-dev is only the tests' bar-code reader, poppler-utils turns the tests' PDF exports into dots
# and text for it; help2man makes the manual pages from the programs' --help. qt6-websockets-dev: the CMake
# files of qt6-httpserver-dev look for it without depending on it. faketime stops the clock for
# scripts/golden-run.py.
packages=(build-essential cmake ninja-build pkg-config qt6-base-dev qt6-base-dev-tools libqt6dbus6 qt6-translations-l10n
          libsqlite3-dev libgl-dev dbus desktop-file-utils libzint-dev fonts-dejavu-core libzxing-dev
          poppler-utils help2man faketime
          qt6-httpserver-dev qt6-websockets-dev openssl curl
          chromium chromium-driver python3 python3-selenium)
if [ "$what" = run ]; then
    packages+=(qt6-qpa-plugins xvfb xauth)
fi

missing=()
for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$p")
    fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
if [ "$(id -u)" -ne 0 ]; then
    command -v sudo >/dev/null || { echo "Run as root or install sudo to install: ${missing[*]}" >&2; exit 1; }
    sudo=(sudo)
fi
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
