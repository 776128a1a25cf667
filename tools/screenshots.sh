#!/bin/sh
# Pictures of every window and notebook page, and of a submission run against a loopback server,
# taken under a private X server: sh tools/screenshots.sh [output folder, default docs/screenshots].
# Uses the optimised tree the test command builds (tools/build-trees.sh), building what is missing.
# Fails when a window does not open.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/tools/build-trees.sh"
out=${1:-$root/docs/screenshots}
configure_release_tree
build_tree "$release_tree" tallix_screenshots || { echo "screenshots: build failed"; exit 1; }
mkdir -p "$out"
out=$(cd "$out" && pwd)
rm -f "$out"/*.png
QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1280x1024x24" \
    "$release_tree/tools/screenshots/tallix_screenshots" "$out"
