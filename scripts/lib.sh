# Shared by the scripts: paths, ccache set-up and private session services.
# Sourced, not run.

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

# ccache serves a build of another clone of this tree (CI builds a fresh
# clone right after the previous build).
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime

jobs=$(nproc)

# Private services are stopped by process id when the script ends.
sx_pids=()
sx_workdir=$(mktemp -d /tmp/sx-session.XXXXXX)
sx_cleanup() {
    local pid
    for pid in "${sx_pids[@]}"; do kill "$pid" 2>/dev/null || true; done
    for pid in "${sx_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$sx_workdir"
}
trap sx_cleanup EXIT

# Starts Xvfb on a free display and exports DISPLAY.
sx_start_xvfb() {
    local fifo="$sx_workdir/displayfd"
    Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset 3>"$fifo" 2>"$sx_workdir/xvfb.log" &
    sx_pids+=($!)
    local i
    for i in $(seq 100); do
        [[ -s "$fifo" ]] && break
        sleep 0.1
    done
    [[ -s "$fifo" ]] || { echo "Xvfb did not start:" >&2; cat "$sx_workdir/xvfb.log" >&2; return 1; }
    export DISPLAY=":$(head -n1 "$fifo")"
    # Translucent windows need a compositing manager.
    xcompmgr >/dev/null 2>&1 &
    sx_pids+=($!)
}

# Starts a session bus with an unlocked keyring under a throwaway HOME.
sx_start_session_bus() {
    export HOME="$sx_workdir/home"
    export XDG_DATA_HOME="$HOME/.local/share" XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache"
    export XDG_RUNTIME_DIR="$sx_workdir/runtime"
    mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"
    mkdir -m 0700 -p "$XDG_RUNTIME_DIR"
    local addr="$sx_workdir/bus-address"
    dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$addr" &
    sx_pids+=($!)
    local i
    for i in $(seq 100); do
        [[ -s "$addr" ]] && break
        sleep 0.1
    done
    export DBUS_SESSION_BUS_ADDRESS=$(head -n1 "$addr")
    printf 'sx-test-keyring' | gnome-keyring-daemon --foreground --unlock --components=secrets \
        >"$sx_workdir/keyring.env" 2>"$sx_workdir/keyring.log" &
    sx_pids+=($!)
    # The daemon answers once it has claimed the Secret Service name.
    for i in $(seq 100); do
        dbus-send --session --print-reply --dest=org.freedesktop.DBus / \
            org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null |
            grep -q 'boolean true' && return 0
        sleep 0.1
    done
    echo "warning: the keyring did not come up; keyring tests will skip" >&2
}
