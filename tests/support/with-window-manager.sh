#!/usr/bin/env bash
# with-window-manager.sh <command...>: runs the command on $DISPLAY with
# openbox managing the windows, as a teacher's desktop has a window manager,
# and takes the window manager down again so the display is bare for the
# next test. Every wait has a time-out.
set -euo pipefail

[[ -n "${DISPLAY:-}" ]] || { echo "with-window-manager: no DISPLAY" >&2; exit 2; }
command -v openbox >/dev/null || { echo "with-window-manager: openbox is not installed (scripts/install-deps)" >&2; exit 2; }

config=$(mktemp -d)
trap 'rm -rf "$config"' EXIT
# No desktop margins, no focus-follows-mouse: the window manager's defaults.
log="$config/openbox.log"
openbox --sm-disable --config-file /etc/xdg/openbox/rc.xml >"$log" 2>&1 &
wm=$!

stop_wm() {
    kill "$wm" 2>/dev/null || true
    for _ in $(seq 1 100); do
        kill -0 "$wm" 2>/dev/null || return 0
        sleep 0.05
    done
    echo "with-window-manager: openbox did not end; killing it" >&2
    kill -9 "$wm" 2>/dev/null || true
}
trap 'stop_wm; rm -rf "$config"' EXIT

# The window manager is ready once it has named its check window on the root.
ready=0
for _ in $(seq 1 200); do
    if ! kill -0 "$wm" 2>/dev/null; then
        echo "with-window-manager: openbox exited at start:" >&2
        cat "$log" >&2
        exit 2
    fi
    if xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; then
        ready=1
        break
    fi
    sleep 0.05
done
if ((ready == 0)); then
    echo "with-window-manager: openbox was not ready after 10 s:" >&2
    cat "$log" >&2
    exit 2
fi

export SX_WINDOW_MANAGER=openbox
status=0
"$@" || status=$?
stop_wm
# openbox leaves its check property behind when killed; the next test must
# not take the bare display for a managed one.
xprop -root -remove _NET_SUPPORTING_WM_CHECK 2>/dev/null || true
exit "$status"
