#!/usr/bin/env bash
# The program's libraries link downward only: platform -> foundation -> the
# shell's widget library -> canvas -> capture, notes, cloud board -> the
# shell's program library. A lower library that needs a higher one declares
# a delegate interface instead of linking it. Read from CMake's own link
# graph of a fresh configure.
#   libraries-link-downward.sh <source folder> <cmake>
set -uo pipefail
source_dir=$(cd "$1" && pwd)
cmake=$2

# The layer of each library; a library missing here fails the check, so
# that a new one is placed deliberately.
layer() {
    case $1 in
        sx_platform_* | sx_gif | sx_rapidjson) echo 0 ;;
        sx_foundation | sx_foundation_*) echo 1 ;;
        sx_shell_widgets) echo 2 ;;
        sx_canvas) echo 3 ;;
        sx_capture | sx_notes | sx_cloudboard) echo 4 ;;
        sx_shell) echo 5 ;;
        # The tablet driver stands beside the program: it links platform/
        # and its own libraries, and nothing of the program links it.
        sx_tablet_*) echo T ;;
        *) echo "" ;;
    esac
}

# Prints the upward links of a graph (dot, as cmake --graphviz writes it).
upward_links() {
    awk '
        / \[ label = "/ { match($0, /label = "[^"]*"/); name[$1] = substr($0, RSTART + 9, RLENGTH - 10) }
        / -> / { print name[$1], name[$3] }
    ' "$1" | while read -r a b; do
        [[ $a == sx_* && $b == sx_* ]] || continue
        la=$(layer "$a")
        lb=$(layer "$b")
        if [[ -z $la || -z $lb ]]; then
            echo "unplaced: $([[ -z $la ]] && echo "$a" || echo "$b")"
        elif [[ $la == T || $lb == T ]]; then
            [[ ($la == T && ($lb == T || $lb == 0)) ]] || echo "$a -> $b"
        elif ((lb > la)); then
            echo "$a -> $b"
        fi
    done
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The check must still catch what it is for.
cat >"$work/probe.dot" <<'DOT'
digraph "probe" {
    "node0" [ label = "sx_canvas", shape = octagon ];
    "node1" [ label = "sx_shell", shape = octagon ];
    "node2" [ label = "sx_foundation", shape = octagon ];
    "node0" -> "node1"  // sx_canvas -> sx_shell
    "node1" -> "node2"  // sx_shell -> sx_foundation
}
DOT
if [[ "$(upward_links "$work/probe.dot")" != "sx_canvas -> sx_shell" ]]; then
    echo "FAIL: the check misses a canvas library linking the shell's program library"
    exit 1
fi

cat >"$work/probe2.dot" <<'DOT'
digraph "probe" {
    "node0" [ label = "sx_tablet_service", shape = octagon ];
    "node1" [ label = "sx_foundation", shape = octagon ];
    "node2" [ label = "sx_platform_core", shape = octagon ];
    "node0" -> "node1"  // sx_tablet_service -> sx_foundation
    "node0" -> "node2"  // sx_tablet_service -> sx_platform_core
}
DOT
if [[ "$(upward_links "$work/probe2.dot")" != "sx_tablet_service -> sx_foundation" ]]; then
    echo "FAIL: the check misses the tablet driver linking the program's foundation"
    exit 1
fi

if ! "$cmake" -S "$source_dir" -B "$work/build" -G Ninja -DSX_BUILD_TESTS=OFF \
        --graphviz="$work/graph.dot" >"$work/configure.log" 2>&1; then
    echo "FAIL: configure failed"
    cat "$work/configure.log"
    exit 1
fi
found=$(upward_links "$work/graph.dot")
if [[ -n $found ]]; then
    echo "FAIL: libraries linking upward (or not placed in a layer here):"
    echo "$found"
    exit 1
fi
echo "every library links downward"
