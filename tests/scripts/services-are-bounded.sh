#!/usr/bin/env bash
# The private services of scripts/lib.sh cannot hang a run: a service that
# ignores SIGTERM is killed and named, one that stopped by itself is named
# with its exit status, and one that fails to start says so with its messages.
#   services-are-bounded.sh <source folder>
set -uo pipefail
lib="$(cd "$1" && pwd)/scripts/lib.sh"
work=$(mktemp -d /tmp/sx-services-test.XXXXXX)
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}

# run <script>: runs the script after sourcing lib.sh with one-second bounds,
# in a shell of its own so that the cleanup runs when it ends; prints what it
# printed and its time in whole seconds on the last line.
run() {
    local start=$SECONDS
    PATH="$work/bin:$PATH" timeout 60 bash -c \
        "sx_start_seconds=1 sx_stop_seconds=1; source '$lib'; $1" 2>&1
    echo "took $((SECONDS - start))"
}

contains() {
    local what=$1 text=$2 expected=$3
    [[ "$text" == *"$expected"* ]] || fail "$what: no \"$expected\" in:"$'\n'"$text"
}

# Stopping: one that ignores SIGTERM, one that obeys it, one that has ended.
out=$(run '
    (trap "" TERM; exec sleep 600) &
    sx_track $! stubborn
    echo "stubborn=$!"
    sleep 600 &
    sx_track $! polite
    (exit 3) &
    sx_track $! quitter
    for _ in $(seq 100); do sx_running $! "${sx_starts[-1]}" || break; sleep 0.05; done')
contains "a service that ignores SIGTERM" "$out" "still running 1 s after SIGTERM; sending SIGKILL"
contains "a service that stopped by itself" "$out" "quitter"
contains "a service that stopped by itself" "$out" "(exit status 3)"
[[ "$out" != *polite* ]] || fail "a service that obeys SIGTERM is named:"$'\n'"$out"
stubborn=$(grep -o 'stubborn=[0-9]*' <<<"$out" | cut -d= -f2)
if [[ -n "$stubborn" ]] && kill -0 "$stubborn" 2>/dev/null; then
    fail "the service that ignored SIGTERM still runs (pid $stubborn)"
    kill -KILL "$stubborn"
fi
took=$(tail -n1 <<<"$out" | grep -o '[0-9]*$')
((took <= 5)) || fail "stopping took $took s with a 1 s bound"

# Starting: a program that fails and one that stays silent, for each service
# that reports when it is ready.
mkdir -p "$work/bin"
cases=(
    # program      start function         behaviour  expected message
    "Xvfb          sx_start_xvfb          fails      Xvfb exited before it was ready"
    "Xvfb          sx_start_xvfb          silent     Xvfb was not ready after 1 s"
    "dbus-daemon   sx_start_session_bus   fails      dbus-daemon exited before it was ready"
    "dbus-daemon   sx_start_session_bus   silent     dbus-daemon was not ready after 1 s"
)
for c in "${cases[@]}"; do
    read -r program function behaviour expected <<<"$c"
    rm -f "$work/bin/"*
    if [[ "$behaviour" == fails ]]; then
        printf '#!/bin/sh\necho "%s: cannot start here" >&2\nexit 1\n' "$program" >"$work/bin/$program"
    else
        printf '#!/bin/sh\nexec sleep 600\n' >"$work/bin/$program"
    fi
    chmod +x "$work/bin/$program"
    out=$(run "$function && echo started")
    what="$program that $behaviour"
    contains "$what" "$out" "$expected"
    [[ "$behaviour" == silent ]] || contains "$what" "$out" "$program: cannot start here"
    [[ "$out" != *started* ]] || fail "$what: the start function succeeded"
    took=$(tail -n1 <<<"$out" | grep -o '[0-9]*$')
    ((took <= 5)) || fail "$what: took $took s with 1 s bounds"
done

((failed == 0)) && echo "services: stop and start failures are bounded and reported"
exit $failed
