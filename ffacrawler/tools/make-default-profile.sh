#!/bin/sh
# Regenerates the search profile "default" shipped in programfolder/setting.set.
# usage: make-default-profile.sh <path to tallix_default_profile>
set -eu
tool=${1:?path to tallix_default_profile}
here=$(cd "$(dirname "$0")" && pwd)
"$tool" "$here/../../programfolder/setting.set"
