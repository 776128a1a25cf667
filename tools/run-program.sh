#!/bin/sh
# Builds the program and starts it in a program folder outside the checkout, seeded once from
# programfolder/ (the user's data never go into the checkout).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
build=${TALLIX_BUILD_DIR:-$root/build-release}
folder=${TALLIX_HOME:-$HOME/BrevaneTallix}
cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DTALLIX_BUILD_TESTS=OFF >/dev/null
cmake --build "$build" -j"$(nproc)" --target tallix
if [ ! -d "$folder" ]; then
    mkdir -p "$folder"
    cp -R "$root/programfolder/." "$folder/"
fi
cd "$folder"
exec "$build/app/tallix"
