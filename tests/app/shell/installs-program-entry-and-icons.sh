#!/usr/bin/env bash
# `cmake --install` of a build puts the program, a desktop entry that hands
# scribbix URLs to it and its icons where the desktop looks for them, and
# the entry passes desktop-file-validate.
#   installs-program-entry-and-icons.sh <build folder> <cmake>
set -uo pipefail
build=$1
cmake=$2
work=$(mktemp -d /tmp/sx-install.XXXXXX)
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}

if ! DESTDIR="$work/root" timeout 100 "$cmake" --install "$build" --prefix /usr \
        >"$work/log" 2>&1; then
    echo "FAIL: cmake --install failed:"; cat "$work/log"; exit 1
fi
root="$work/root/usr"

[[ -x "$root/bin/Scribbix" && -f "$root/bin/Scribbix" ]] || fail "no executable bin/Scribbix"

entry="$root/share/applications/scribbix.desktop"
if [[ ! -f "$entry" ]]; then
    fail "no share/applications/scribbix.desktop"
else
    grep -qx 'MimeType=x-scheme-handler/scribbix;' "$entry" ||
        fail "the entry does not claim x-scheme-handler/scribbix"
    grep -qx 'Exec=Scribbix %u' "$entry" || fail "the entry does not start Scribbix with the URL"
    grep -qx 'Icon=scribbix' "$entry" || fail "the entry names no scribbix icon"
    if ! command -v desktop-file-validate >/dev/null; then
        fail "desktop-file-validate is missing (scripts/install-deps installs it)"
    elif ! out=$(desktop-file-validate "$entry" 2>&1) || [[ -n "$out" ]]; then
        fail "desktop-file-validate does not accept the entry: $out"
    fi
fi

for size in 16 32 48 64 128 256; do
    icon="$root/share/icons/hicolor/${size}x${size}/apps/scribbix.png"
    if [[ ! -f "$icon" ]]; then
        fail "no icon $size x $size"
    elif [[ "$(head -c 8 "$icon" | od -An -tx1 | tr -d ' \n')" != 89504e470d0a1a0a ]]; then
        fail "the $size x $size icon is no PNG"
    elif command -v identify >/dev/null &&
            [[ "$(identify -format '%wx%h' "$icon")" != "${size}x${size}" ]]; then
        fail "the $size x $size icon is $(identify -format '%wx%h' "$icon")"
    fi
done

((failed)) || echo "installed: program, desktop entry and icons"
exit $failed
