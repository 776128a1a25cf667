#!/bin/sh
# Regenerates the shipped engine databases from their readable sources.
# usage: make-databases.sh <path to tallix_data>
set -eu
tool=${1:?path to tallix_data}
here=$(cd "$(dirname "$0")" && pwd)
data="$here/../../programfolder/data"
"$tool" scramble "$here/databases/data.txt" "$data/data.vqc"
"$tool" scramble "$here/databases/engines.txt" "$data/engines.vqc"
# Batch page lists: a list of two or more pages is stored scrambled; a single count stays plain.
"$tool" scramble "$here/databases/sampleads.txt" "$data/sampleads.vqc"
