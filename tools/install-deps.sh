#!/bin/sh
# Installs what building, running and testing the program and running its benchmarks need on Debian 12
# (run as root).
set -eu
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends \
    ca-certificates cmake g++ make pkg-config \
    qt6-base-dev libqt6opengl6-dev libgl-dev \
    libarchive-dev libsodium-dev libgtest-dev \
    clang libclang-rt-14-dev \
    fonts-dejavu-core xvfb xauth >/dev/null
# Peers of the benchmarks in bench/ (LZ4 and zlib, SQLite, GNU source-highlight, curl).
apt-get install -y -qq --no-install-recommends \
    liblz4-dev zlib1g-dev libsqlite3-dev source-highlight curl >/dev/null
