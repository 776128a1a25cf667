#!/bin/sh
# Pictures of every window and notebook page, and of a submission run against a loopback server,
# taken under a private X server: sh tools/screenshots.sh [output folder, default docs/screenshots].
# Fails when a window does not open.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TALLIX_BUILD_DIR:-$root/build-tests}
out=${1:-$root/docs/screenshots}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
cmake --build "$build" -j"$(nproc)" --target tallix_screenshots
mkdir -p "$out"
out=$(cd "$out" && pwd)
rm -f "$out"/*.png
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" "$build/tools/screenshots/tallix_screenshots" "$out"
