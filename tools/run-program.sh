#!/bin/sh
# Builds the program and starts it in a program folder outside the checkout, seeded once from
# programfolder/ (the user's data never go into the checkout). The program comes from the optimised
# tree the test command builds (tools/build-trees.sh): whichever of the two commands runs first
# compiles the libraries, the other reuses them.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
. "$root/tools/build-trees.sh"
folder=${TALLIX_HOME:-$HOME/BrevaneTallix}
configure_release_tree
build_tree "$release_tree" tallix || { echo "build failed (log: $release_tree/build.log)"; exit 1; }
if [ ! -d "$folder" ]; then
    mkdir -p "$folder"
    cp -R "$root/programfolder/." "$folder/"
fi
cd "$folder"
exec "$release_tree/app/tallix"
