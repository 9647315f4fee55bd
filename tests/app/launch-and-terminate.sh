#!/usr/bin/env bash
# Starts a program, lets it settle, sends SIGTERM and expects a clean exit
# with nothing from the sanitizers.
set -u
program=$1
settle=${2:-3}
log=$(mktemp)
trap 'rm -f "$log"' EXIT
"$program" >"$log" 2>&1 &
pid=$!
sleep "$settle"
if ! kill -0 "$pid" 2>/dev/null; then
    echo "$program exited before it was asked to:"; cat "$log"; exit 1
fi
kill -TERM "$pid"
wait "$pid"
status=$?
cat "$log"
if [[ $status -ne 0 ]]; then echo "exit status $status"; exit 1; fi
if grep -qE 'Sanitizer|runtime error' "$log"; then echo "sanitizer report"; exit 1; fi
echo "quit cleanly"
