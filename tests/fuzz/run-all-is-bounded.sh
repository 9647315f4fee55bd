#!/usr/bin/env bash
# fuzz/run-all keeps to its budget and cannot hang: the total is shared by
# rounds of targets, a fuzzer that ignores SIGTERM is killed and named, a
# crash keeps its input, a grown corpus is kept, and wrong requests are
# refused. Stand-in fuzzers in a copy of the script's folder take the real
# ones' place.
#   run-all-is-bounded.sh <source folder>
set -uo pipefail
source_dir=$(cd "$1" && pwd)
work=$(mktemp -d /tmp/sx-fuzz-test.XXXXXX)
trap 'rm -rf "$work"' EXIT
failed=0
fail() {
    echo "FAIL: $*"
    failed=1
}
contains() {
    [[ "$2" == *"$3"* ]] || fail "$1: no \"$3\" in:"$'\n'"$2"
}

tree="$work/tree"
mkdir -p "$tree/fuzz/corpus/fuzz_clean_a" "$work/bin"
cp "$source_dir/fuzz/run-all" "$tree/fuzz/"
echo seed >"$tree/fuzz/corpus/fuzz_clean_a/seed"
# A stand-in records its arguments, then behaves as its name says.
for t in fuzz_clean_a fuzz_clean_b fuzz_crashes fuzz_wedged; do
    touch "$tree/fuzz/$t.cpp"
    cat >"$work/bin/$t" <<'EOF'
#!/usr/bin/env bash
name=$(basename "$0")
echo "$name $*" >>"$CALLS"
corpus= prefix=
for a; do
    case $a in
        -artifact_prefix=*) prefix=${a#*=} ;;
        -*) ;;
        *) [[ -n "$corpus" ]] || corpus=$a ;;
    esac
done
case $name in
    fuzz_clean_*)
        echo found >"$corpus/found-by-$name"
        echo "#5 DONE cov: 7 ft: 9"
        echo "stat::number_of_executed_units: 5" ;;
    fuzz_crashes)
        echo input >"${prefix}crash-1"
        echo "==1==ERROR: AddressSanitizer: heap-buffer-overflow"
        exit 1 ;;
    fuzz_wedged)
        echo $$ >"$CALLS.wedged"
        trap '' TERM
        exec sleep 600 ;;
esac
EOF
    chmod +x "$work/bin/$t"
done

# fuzz <settings...> -- <targets...>: runs the copy; prints its output, exit
# status and time.
fuzz() {
    local settings=() start=$SECONDS status=0 out
    while [[ "$1" != -- ]]; do settings+=("$1"); shift; done
    shift
    : >"$work/calls"
    out=$(env CALLS="$work/calls" FUZZ_BIN="$work/bin" "${settings[@]}" \
        timeout 100 "$tree/fuzz/run-all" "$@" 2>&1) || status=$?
    printf '%s\nstatus %s, %s s\n' "$out" "$status" "$((SECONDS - start))"
}
max_total_times() { grep -o -- "-max_total_time=[0-9]*" "$work/calls" | sort | uniq -c | xargs; }

# The whole budget, shared: four targets two at a time make two rounds of
# 2 s. The wedged one is stopped 1 s after its time, then killed 10 s later.
out=$(fuzz FUZZ_TOTAL_SECONDS=4 FUZZ_JOBS=2 FUZZ_GRACE=1 -- \
    fuzz_clean_a fuzz_clean_b fuzz_crashes fuzz_wedged)
[[ "$(max_total_times)" == "4 -max_total_time=2" ]] ||
    fail "a 4 s budget over two rounds gave: $(max_total_times)"
contains "a clean target" "$out" "fuzz: fuzz_clean_a ran clean (5 inputs in 2 s, cov: 7)"
contains "a crash" "$out" "fuzz: fuzz_crashes FAILED (exit status 1)"
contains "a crash" "$out" "heap-buffer-overflow"
[[ -f "$tree/build/fuzz/artifacts/fuzz_crashes/crash-1" ]] || fail "the crashing input was not kept"
contains "a wedged fuzzer" "$out" "fuzz: fuzz_wedged FAILED: still running 1 s after its 2 s"
contains "a wedged fuzzer" "$out" "killed when it ignored SIGTERM"
[[ -f "$tree/build/fuzz/artifacts/fuzz_wedged/log" ]] || fail "the wedged fuzzer's log was not kept"
contains "a failed run" "$out" "status 1,"
took=$(tail -n1 <<<"$out" | grep -o '[0-9]* s$' | grep -o '[0-9]*')
((took <= 25)) || fail "two rounds of 2 s with a wedged fuzzer took $took s"
wedged=$(cat "$work/calls.wedged" 2>/dev/null)
# Running, not a zombie waiting for init to collect it.
state=$(sed 's/.*) //' "/proc/$wedged/stat" 2>/dev/null | cut -d' ' -f1)
if [[ -n "$state" && "$state" != Z ]]; then
    fail "the wedged fuzzer still runs"
    kill -KILL "$wedged"
fi

# Seconds per target win over the total; a kept corpus gets what the target
# found, and the seeds are read beside it.
out=$(fuzz FUZZ_TOTAL_SECONDS=100 FUZZ_SECONDS=1 FUZZ_CORPUS="$work/kept" -- fuzz_clean_a)
[[ "$(max_total_times)" == "1 -max_total_time=1" ]] || fail "FUZZ_SECONDS=1 gave: $(max_total_times)"
contains "a clean run" "$out" "status 0,"
[[ -f "$work/kept/fuzz_clean_a/found-by-fuzz_clean_a" ]] || fail "the grown corpus was not kept"
grep -q -- "$work/kept/fuzz_clean_a $tree/fuzz/corpus/fuzz_clean_a" "$work/calls" ||
    fail "the kept corpus and the seeds were not both given: $(cat "$work/calls")"

# Refused requests, each with its reason.
refusals=(
    "unknown target|no target named 'fuzz_nothing'|-- fuzz_nothing"
    "no jobs|FUZZ_JOBS must be a whole number|FUZZ_JOBS=0 --"
    "words for seconds|FUZZ_TOTAL_SECONDS must be a whole number|FUZZ_TOTAL_SECONDS=long --"
)
for r in "${refusals[@]}"; do
    IFS='|' read -r what expected request <<<"$r"
    read -ra words <<<"$request"
    out=$(fuzz "${words[@]}")
    contains "$what" "$out" "$expected"
    contains "$what" "$out" "status 2,"
    [[ ! -s "$work/calls" ]] || fail "$what: a fuzzer ran"
done

((failed == 0)) && echo "fuzz runner: budget, bounds and kept inputs hold"
exit $failed
