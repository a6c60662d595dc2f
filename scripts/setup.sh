#!/bin/sh
# Installs every Debian package the build and the tests need, for x86_64
# and i386. Idempotent; runs as root or through sudo.
set -eu

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
    SUDO="sudo"
fi

NATIVE="build-essential cmake ninja-build pkg-config binutils g++-multilib gcc-multilib
    libgtest-dev libgmock-dev googletest libbenchmark-dev
    libxml2-dev portaudio19-dev libasound2-dev libasound2-plugins alsa-utils
    libogg-dev libvorbis-dev locales
    clang libclang-rt-14-dev llvm"
I386="libc6-dev:i386 libstdc++-12-dev:i386 libgtest-dev:i386 libgmock-dev:i386
    libxml2-dev:i386 portaudio19-dev:i386 libasound2-dev:i386
    libogg-dev:i386 libvorbis-dev:i386 libasound2-plugins:i386"

missing() {
    for p in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed"; then
            echo "$p"
        fi
    done
}

if ! dpkg --print-foreign-architectures | grep -qx i386; then
    $SUDO dpkg --add-architecture i386
fi

# shellcheck disable=SC2086
TODO="$(missing $NATIVE $I386)"
if [ -n "$TODO" ]; then
    $SUDO apt-get update -qq
    # shellcheck disable=SC2086
    DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends $TODO
fi
# A decimal-comma locale, so that the data readers are tested against one.
if ! locale -a 2>/dev/null | grep -qix 'de_DE.utf8'; then
    $SUDO localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
echo "setup: all packages present"
