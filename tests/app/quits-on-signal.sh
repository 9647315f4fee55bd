#!/usr/bin/env bash
# Scribbix quits cleanly, with status 0 and nothing from the sanitizers, on a
# termination signal that comes at any point of its start-up:
#   early     right after its signal handlers are in place
#   keyring   while its keyring write waits on a keyring that never answers
#   window    while its first window (an alert) is up
# Each point is tried <runs> times with fresh settings. Then two launches on
# two different damaged settings files must keep both files aside and tell
# the user each time.
#   quits-on-signal.sh <Scribbix> <stalled secret service> [runs]
# Needs DISPLAY (an X server) and dbus-daemon and xdotool on the PATH.
set -uo pipefail
program=$1
stalled_service=$2
runs=${3:-5}
exit_bound=15   # seconds a run may take to quit after its signal
start_bound=60  # seconds a run may take to reach the point of the signal

work=$(mktemp -d /tmp/sx-quits.XXXXXX)
pids=()
keyring_pids=()
cleanup() {
    local pid
    for pid in "${pids[@]}"; do kill -KILL "$pid" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}

[[ -n "${DISPLAY:-}" ]] || { echo "needs an X display"; exit 1; }
command -v xdotool >/dev/null || { echo "needs xdotool (scripts/install-deps)"; exit 1; }

# Waits until the command succeeds; false after `bound` seconds.
wait_for() {  # wait_for <bound> <command...>
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        ((SECONDS < deadline)) || return 1
        sleep 0.01
    done
}

handlers_installed() {  # SIGTERM (15) is caught: bit 14 of SigCgt
    local mask
    # The shell that starts the program catches SIGTERM too until it has
    # become the program: only the program's own handlers count.
    [[ "$(readlink -f "/proc/$1/exe" 2>/dev/null)" == "$(readlink -f "$program")" ]] || return 1
    mask=$(awk '/^SigCgt:/ {print $2}' "/proc/$1/status" 2>/dev/null) || return 1
    [[ -n "$mask" ]] && (((16#$mask >> 14) & 1))
}
has_window() { xdotool search --onlyvisible --pid "$1" >/dev/null 2>&1; }
# The program's visible windows other than its toolbar (58 points wide, the
# only window that narrow); the first of them, the alert, is printed.
alert_window() {
    local w width
    for w in $(xdotool search --onlyvisible --pid "$1" 2>/dev/null); do
        # Fresh settings also bring up the post-it guide, which is no alert.
        [[ "$(xdotool getwindowname "$w" 2>/dev/null)" == "Guide" ]] && continue
        width=$(xdotool getwindowgeometry --shell "$w" 2>/dev/null | sed -n 's/^WIDTH=//p')
        [[ -n "$width" && "$width" != 58 ]] && { echo "$w"; return 0; }
    done
    return 1
}
has_alert() { alert_window "$1" >/dev/null; }
service_was_called() { grep -qsv '^ready$' "$1"; }

# A private session bus whose keyring takes calls and never answers; sets
# bus_address and service_log.
start_stalled_keyring() {
    local dir=$1
    dbus-daemon --session --nofork --nopidfile --print-address=3 3>"$dir/bus" 2>/dev/null &
    keyring_pids=($!)
    pids+=($!)
    wait_for 10 test -s "$dir/bus" || { fail "dbus-daemon did not start"; return 1; }
    bus_address=$(head -n1 "$dir/bus")
    service_log="$dir/service.log"
    DBUS_SESSION_BUS_ADDRESS=$bus_address "$stalled_service" >"$service_log" 2>&1 &
    keyring_pids+=($!)
    pids+=($!)
    wait_for 10 grep -qs '^ready$' "$service_log" ||
        { fail "the stalled keyring did not start: $(cat "$service_log")"; return 1; }
}

stop_stalled_keyring() {
    local pid
    for pid in "${keyring_pids[@]}"; do kill -KILL "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; done
    keyring_pids=()
}

# Settings bytes that are not a property list.
damage_settings() {  # damage_settings <home> <text>
    mkdir -p "$1/.config"
    printf '%s' "$2" >"$1/.config/com.vantorix.Scribbix.plist"
}

# Starts Scribbix with a home of its own; sets app_pid and app_log.
launch() {  # launch <home> <bus address>
    mkdir -p "$1"
    app_log="$1/scribbix.log"
    env HOME="$1" XDG_CONFIG_HOME="$1/.config" XDG_DATA_HOME="$1/.local/share" \
        XDG_CACHE_HOME="$1/.cache" XDG_RUNTIME_DIR="$work/runtime" \
        DBUS_SESSION_BUS_ADDRESS="$2" "$program" >"$app_log" 2>&1 &
    app_pid=$!
    pids+=($app_pid)
}

# Sends SIGTERM and checks that the program leaves in time, cleanly.
terminate_and_check() {  # terminate_and_check <what>
    kill -TERM "$app_pid" 2>/dev/null
    if ! wait_for "$exit_bound" bash -c "! kill -0 $app_pid 2>/dev/null"; then
        fail "$1: still running $exit_bound s after SIGTERM"
        kill -KILL "$app_pid" 2>/dev/null
        wait "$app_pid" 2>/dev/null
        return
    fi
    wait "$app_pid"
    local status=$?
    if ((status != 0)); then
        fail "$1: exit status $status"; tail -n 20 "$app_log"
    elif grep -qE 'Sanitizer|runtime error' "$app_log"; then
        fail "$1: sanitizer report"; cat "$app_log"
    fi
}

mkdir -m 0700 -p "$work/runtime"
for ((run = 1; run <= runs; run++)); do
    # Early: as soon as the program can take the signal, after a few
    # milliseconds more or none.
    home="$work/early$run"
    launch "$home" "unix:path=$work/no-bus"
    if wait_for "$start_bound" handlers_installed "$app_pid"; then
        sleep "0.00$((RANDOM % 10))"
        terminate_and_check "early, run $run"
    else
        fail "early, run $run: the signal handlers never appeared"
    fi

    # During the keyring write: the program's call has reached the keyring,
    # which will never answer.
    home="$work/keyring$run"
    mkdir -p "$home"
    if start_stalled_keyring "$home"; then
        launch "$home" "$bus_address"
        if wait_for "$start_bound" service_was_called "$service_log"; then
            terminate_and_check "keyring, run $run"
        else
            fail "keyring, run $run: the program never called the keyring"
        fi
        stop_stalled_keyring
    fi

    # After the first window: damaged settings bring up an alert, which the
    # keyring hanging at the same time must not hold back.
    home="$work/window$run"
    mkdir -p "$home"
    damage_settings "$home" "damaged $run"
    if start_stalled_keyring "$home"; then
        launch "$home" "$bus_address"
        if wait_for "$start_bound" has_window "$app_pid"; then
            terminate_and_check "window, run $run"
        else
            fail "window, run $run: no window appeared"; tail -n 20 "$app_log"
        fi
        stop_stalled_keyring
    fi
done

# Two launches on two different damaged files: both are kept, and each
# launch shows its alert. The user dismisses it with Return, and the
# program goes on running.
home="$work/twice"
for text in "first damaged file" "second damaged file"; do
    damage_settings "$home" "$text"
    launch "$home" "unix:path=$work/no-bus"
    if ! wait_for "$start_bound" has_alert "$app_pid"; then
        fail "damaged settings, \"$text\": the user was not told"
        terminate_and_check "damaged settings, \"$text\""
        continue
    fi
    window=$(alert_window "$app_pid")
    xdotool windowfocus --sync "$window" key Return
    if ! wait_for 10 bash -c "! xdotool getwindowgeometry $window >/dev/null 2>&1 || ! xdotool search --onlyvisible --pid $app_pid | grep -qx $window"; then
        fail "damaged settings, \"$text\": Return did not dismiss the alert"
    elif ! kill -0 "$app_pid" 2>/dev/null; then
        fail "damaged settings, \"$text\": the program ended with its alert"
    fi
    terminate_and_check "damaged settings, \"$text\""
done
kept=$(cat "$home/.config/com.vantorix.Scribbix.plist.damaged"* 2>/dev/null | sort | tr '\n' '|')
[[ "$kept" == *"first damaged file"* && "$kept" == *"second damaged file"* ]] ||
    fail "both damaged files should be kept aside; found: $(ls "$home/.config")"

if ((failures > 0)); then
    echo "$failures failures"
    exit 1
fi
echo "quit cleanly at every point, $runs runs each"
