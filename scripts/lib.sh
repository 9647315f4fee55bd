# Shared by the scripts: paths, ccache set-up and private session services.
# Sourced, not run.
#
# Every wait here has a bound and says what failed when it runs out: a
# service gets sx_start_seconds (10) to come up, and sx_stop_seconds (10)
# between SIGTERM and SIGKILL when the script ends.

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
cd "$root"

# ccache serves a build of another clone of this tree (CI builds a fresh
# clone right after the previous build).
export CCACHE_BASEDIR="$root"
export CCACHE_NOHASHDIR=1
export CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime

jobs=$(nproc)

sx_start_seconds=${sx_start_seconds:-10}
sx_stop_seconds=${sx_stop_seconds:-10}

# Private services are stopped by process id when the script ends.
sx_pids=()
sx_names=()
sx_starts=()
sx_workdir=$(mktemp -d /tmp/sx-session.XXXXXX)

# The start time of a process, in clock ticks after boot: with the process id
# it names one process, even once the id has been given to another.
sx_start_time() {
    local stat fields
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
    read -ra fields <<<"${stat##*) }"
    echo "${fields[19]}"
}

# True while the process that started at that time runs (not a zombie).
sx_running() {
    local stat fields
    stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
    read -ra fields <<<"${stat##*) }"
    [[ "${fields[0]}" != Z && "${fields[19]}" == "$2" ]]
}

# sx_track <pid> <name>: stops the process with the others at the end.
sx_track() {
    sx_pids+=("$1")
    sx_names+=("$2")
    sx_starts+=("$(sx_start_time "$1" || echo ended)")
}

sx_cleanup() {
    local i pid status hold write read watchdog
    local running=()
    # Which ones have stopped is settled before any is stopped: clients end
    # by themselves when their server goes.
    for i in "${!sx_pids[@]}"; do
        if sx_running "${sx_pids[i]}" "${sx_starts[i]}"; then running=("$i" "${running[@]}"); fi
    done
    for i in "${!sx_pids[@]}"; do
        [[ " ${running[*]} " != *" $i "* ]] || continue
        status=0
        wait "${sx_pids[i]}" 2>/dev/null || status=$?
        echo "sx: ${sx_names[i]} (pid ${sx_pids[i]}) had stopped during the run (exit status" \
            "$status)" >&2
    done
    # Last started, first stopped.
    for i in "${running[@]}"; do kill -TERM "${sx_pids[i]}" 2>/dev/null || true; done
    if ((${#running[@]})); then
        # A watchdog kills what outlives the bound, so that the waits below
        # end. It listens on a pipe whose only write end is ours: closing it
        # once all have stopped tells it at once that it has nothing to do.
        mkfifo "$sx_workdir/stopped"
        exec {hold}<>"$sx_workdir/stopped"
        exec {write}>"$sx_workdir/stopped" {read}<"$sx_workdir/stopped" {hold}<&-
        (
            exec {write}>&-
            status=0
            read -r -t "$sx_stop_seconds" -u "$read" _ || status=$?
            ((status > 128)) || exit 0
            for i in "${running[@]}"; do
                sx_running "${sx_pids[i]}" "${sx_starts[i]}" || continue
                echo "sx: ${sx_names[i]} (pid ${sx_pids[i]}) still running $sx_stop_seconds s" \
                    "after SIGTERM; sending SIGKILL" >&2
                kill -KILL "${sx_pids[i]}" 2>/dev/null || true
            done
        ) &
        watchdog=$!
        exec {read}<&-
        for i in "${running[@]}"; do wait "${sx_pids[i]}" 2>/dev/null || true; done
        exec {write}>&-
        wait "$watchdog" || true
    fi
    rm -rf "$sx_workdir"
}
trap sx_cleanup EXIT

# sx_start_reporting <name> <variable> <command...>
# Starts a service that writes one line to its descriptor 3 once it is ready
# (a display number, a bus address) and stores that line in <variable>.
# Fails, saying why and showing the service's messages, when the service ends
# first or stays silent for sx_start_seconds.
sx_start_reporting() {
    local name=$1 variable=$2 line fifo="$sx_workdir/$1.ready" log="$sx_workdir/$1.log"
    local hold write read
    shift 2
    mkfifo "$fifo"
    # Holding both ends for a moment lets the two opens below return at once;
    # after that the service holds the only write end, so its end is an
    # end of file here instead of a silence.
    exec {hold}<>"$fifo"
    exec {write}>"$fifo" {read}<"$fifo" {hold}<&-
    rm -f "$fifo"
    "$@" 3>&"$write" 2>"$log" {read}<&- &
    sx_track $! "$name"
    exec {write}>&-
    local status=0
    read -r -t "$sx_start_seconds" -u "$read" line || status=$?
    exec {read}<&-
    if ((status == 0)) && [[ -n "$line" ]]; then
        printf -v "$variable" '%s' "$line"
        return 0
    fi
    # Past 128 the time ran out; otherwise the pipe closed with the service.
    if ((status > 128)); then
        echo "sx: $name was not ready after $sx_start_seconds s:" >&2
    else
        echo "sx: $name exited before it was ready:" >&2
    fi
    cat "$log" >&2
    return 1
}

# Starts Xvfb on a free display and exports DISPLAY.
sx_start_xvfb() {
    local display
    sx_start_reporting Xvfb display \
        Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp -noreset || return 1
    export DISPLAY=":$display"
    # Translucent windows need a compositing manager. It says nothing when it
    # is ready; if it dies, the cleanup says so.
    xcompmgr >/dev/null 2>"$sx_workdir/xcompmgr.log" &
    sx_track $! xcompmgr
}

# Starts a session bus with an unlocked keyring under a throwaway HOME.
sx_start_session_bus() {
    export HOME="$sx_workdir/home"
    export XDG_DATA_HOME="$HOME/.local/share" XDG_CONFIG_HOME="$HOME/.config" XDG_CACHE_HOME="$HOME/.cache"
    export XDG_RUNTIME_DIR="$sx_workdir/runtime"
    mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME"
    mkdir -m 0700 -p "$XDG_RUNTIME_DIR"
    local address
    sx_start_reporting dbus-daemon address \
        dbus-daemon --session --nofork --nopidfile --print-address=3 || return 1
    export DBUS_SESSION_BUS_ADDRESS=$address
    printf 'sx-test-keyring' | gnome-keyring-daemon --foreground --unlock --components=secrets \
        >"$sx_workdir/keyring.env" 2>"$sx_workdir/keyring.log" &
    sx_track $! gnome-keyring-daemon
    # The daemon answers once it has claimed the Secret Service name.
    if ! gdbus wait --session --timeout "$sx_start_seconds" org.freedesktop.secrets \
        >/dev/null 2>&1; then
        echo "warning: the keyring did not come up within $sx_start_seconds s; keyring tests" \
            "will skip:" >&2
        cat "$sx_workdir/keyring.log" >&2
    fi
}
