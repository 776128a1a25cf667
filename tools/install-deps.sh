#!/bin/sh
# Installs what building, running and testing the program and running its benchmarks need on Debian 12
# (run as root). Waits while another apt-get or dpkg holds the package lock instead of failing.
set -eu
export DEBIAN_FRONTEND=noninteractive

# apt-get with a retry while the lock is held: an unattended upgrade or another session's install may be
# running, and `update` does not wait for the lists lock the way DPkg::Lock::Timeout makes `install` wait.
apt_get() {
    waited=0
    while :; do
        if err=$(apt-get -o DPkg::Lock::Timeout=600 "$@" 2>&1 >/dev/null); then
            return 0
        fi
        case $err in
        *"Could not get lock"* | *"Unable to lock"* | *"Unable to acquire"*) ;;
        *)
            echo "$err" >&2
            return 1
            ;;
        esac
        if [ "$waited" -ge 1200 ]; then
            echo "$err" >&2
            echo "install-deps: the package manager stayed busy for 20 minutes" >&2
            return 1
        fi
        if [ "$waited" -eq 0 ]; then
            echo "install-deps: waiting for the package manager (another apt-get or dpkg holds its lock)"
        fi
        sleep 5
        waited=$((waited + 5))
    done
}

# apt-get is quiet here; on a fresh machine the install takes minutes, so a line every 30 s says it works.
started=$(date +%s)
(
    while sleep 30; do
        waited=$(($(date +%s) - started))
        printf 'install-deps: still installing (%d:%02d)\n' $((waited / 60)) $((waited % 60))
    done
) &
ticker=$!
trap 'kill "$ticker" 2>/dev/null || true' EXIT

echo "install-deps: reading the package lists"
apt_get update -qq
echo "install-deps: installing what is missing"
apt_get install -y -qq --no-install-recommends \
    ca-certificates cmake g++ make pkg-config \
    qt6-base-dev libqt6opengl6-dev libgl-dev \
    libarchive-dev libsodium-dev libgtest-dev \
    clang libclang-rt-14-dev \
    fonts-dejavu-core xvfb xauth
# Peers of the benchmarks in bench/ (LZ4 and zlib, SQLite, GNU source-highlight, curl).
apt_get install -y -qq --no-install-recommends \
    liblz4-dev zlib1g-dev libsqlite3-dev source-highlight curl
echo "install-deps: done"
