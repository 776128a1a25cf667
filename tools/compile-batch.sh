#!/usr/bin/env bash
# Compiler launcher of the unity builds (cmake/FastBuild.cmake): runs the compile command it is given and,
# when a unity batch fails to compile as one file, compiles each source of the batch on its own with the
# same command and joins the objects into the batch's object. Two files that each define a helper of the
# same name in an anonymous namespace then still build; a source that fails on its own fails as usual.
# Usage (set by CMake): compile-batch.sh compiler arguments...
set -u
command=("$@")
source=
object=
depfile=
for ((i = 0; i < ${#command[@]}; i++)); do
    case ${command[i]} in
    -o) object=${command[i + 1]} ;;
    -MF) depfile=${command[i + 1]} ;;
    */Unity/unity_*_cxx.cxx) source=${command[i]} ;;
    esac
done
if [ -z "$source" ] || [ -z "$object" ]; then
    exec "${command[@]}"
fi

errors=$(mktemp)
trap 'rm -f "$errors" "$object".part* "$depfile".part*' EXIT
if "${command[@]}" 2>"$errors"; then
    cat "$errors" >&2
    exit 0
fi

mapfile -t files < <(sed -n 's/^#include "\(.*\)"$/\1/p' "$source")
echo "note: the unity batch $source does not compile as one file, so its ${#files[@]} sources are" \
    "compiled one by one (two of them may define the same internal name); as one file it said:" >&2
grep -m 1 'error' "$errors" | sed 's/^/note:   /' >&2

# The batch's command once per source, with the source's own file, object and dependency file.
status=0
parts=()
for ((n = 0; n < ${#files[@]}; n++)); do
    part=("${command[@]}")
    for ((i = 0; i < ${#part[@]}; i++)); do
        case ${part[i]} in
        -o) part[i + 1]="$object.part$n.o" ;;
        -MF) part[i + 1]="$depfile.part$n" ;;
        "$source") part[i]=${files[n]} ;;
        esac
    done
    "${part[@]}" || status=1
    parts+=("$object.part$n.o")
done
[ "$status" -eq 0 ] || exit 1
ld -r -o "$object" "${parts[@]}" || exit 1
# One rule for the batch's object naming every source's dependencies: CMake reads only a file's first rule.
if [ -n "$depfile" ]; then
    {
        sed -n '1s/: .*//p' "$depfile.part0"
        for ((n = 0; n < ${#files[@]}; n++)); do
            sed -e ':a' -e '/\\$/{N;s/\\\n//;ba}' "$depfile.part$n" | sed 's/^[^:]*://'
        done
    } | tr '\n' ' ' | sed 's/ /: /' >"$depfile"
    echo >>"$depfile"
fi
exit 0
