#!/usr/bin/env bash
# Every .cmake file of the tree is needed: with any one of them gone,
# configuring fails and names the missing file, instead of quietly building
# without the targets or tests it declared.
#   every-build-file-counts.sh <source folder> [cmake]
set -uo pipefail
source_dir=$(cd "$1" && pwd)
cmake_bin=${2:-cmake}
work=$(mktemp -d /tmp/sx-buildfiles.XXXXXX)
trap 'rm -rf "$work"' EXIT

# A copy of the tree without its builds, configured once; each trial takes
# one file away and configures again from that cache, which is quick.
tree="$work/tree"
mkdir "$tree"
tar -C "$source_dir" --exclude=./build --exclude=./.git -cf - . | tar -C "$tree" -xf -
configure() {
    timeout 300 "$cmake_bin" -S "$tree" -B "$work/build" -G Ninja -DSX_BUILD_TESTS=ON \
        -DSX_BUILD_BENCH=ON >"$work/log" 2>&1
}
if ! configure; then
    echo "the intact tree does not configure:"; tail -n 30 "$work/log"; exit 1
fi

mapfile -t files < <(cd "$tree" && find . -name '*.cmake' | sort)
failed=0
for f in "${files[@]}"; do
    mv "$tree/$f" "$work/aside"
    if configure; then
        echo "FAIL: configuring succeeds without $f"; failed=1
    elif ! grep -q "$(basename "$f")" "$work/log"; then
        echo "FAIL: configuring without $f fails for another reason:"; tail -n 20 "$work/log"
        failed=1
    fi
    mv "$work/aside" "$tree/$f"
done
echo "${#files[@]} build files checked"
exit $failed
