#!/usr/bin/env bash
# Instruction counts (callgrind's Ir) of two builds side by side: a whole conversion of each
# bench file (bench/make_bench_sprites) in each mode (the classic form with a converter that
# only reads its input, -i, -a; the converters themselves are not counted), and one iteration
# of each decode and LZW benchmark of spritegif_bench. It prints old, new and new/old, marks a
# ratio over 1.02 with "over 1.02" and then exits with 1.
#
#   bash bench/callgrind.sh OLD_DIR NEW_DIR [OLD_BENCH NEW_BENCH]
#
# Each DIR holds spritegif (a build folder will do); the benchmark programs default to
# DIR/bench/spritegif_bench, and the benchmarks are left out when either is missing. Google
# Benchmark picks its own iteration counts (this one takes no fixed count), running a
# benchmark first for one iteration and then for more: each run's timed loop (from
# StartKeepRunning to FinishKeepRunning) is counted, and the figure is the last run's count less
# the first's over the iterations between, so what a run costs once (its first iteration's
# allocations, the loop's start) drops out. Symbols are bound at start (LD_BIND_NOW), or the
# first run would also pay the lazy binding. A benchmark that runs once gives no figure.
# CALLGRIND_JOBS (8) runs at once. The bench files and the converter come from the
# tools of this tree, built in build/callgrind.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/dependencies.sh

[ $# -eq 2 ] || [ $# -eq 4 ] || { echo "usage: $0 OLD_DIR NEW_DIR [OLD_BENCH NEW_BENCH]" >&2; exit 2; }
old=$(realpath "$1/spritegif")
new=$(realpath "$2/spritegif")
old_bench=${3:-$1/bench/spritegif_bench}
new_bench=${4:-$2/bench/spritegif_bench}
for program in "$old" "$new"; do [ -x "$program" ] || { echo "$program: no such program" >&2; exit 2; }; done

ensure_packages "${build_packages[@]}" "${callgrind_packages[@]}" || exit 1
tools=build/callgrind
cmake -S . -B "$tools" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSPRITEGIF_TESTS=OFF >/dev/null
cmake --build "$tools" --target make_bench_sprites discard_input >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$tools/bench/make_bench_sprites" "$work/in" >/dev/null
discarding=$(realpath "$tools/bench/discarding")
export work discarding

# count_conversion SIDE PROGRAM LAYOUT MODE: Ir of the whole conversion into a fresh folder.
# A converter's process is counted up to its exec under a name of its own (%p), left aside.
count_conversion() {
    local side=$1 program=$2 layout=$3 mode=$4
    local dir=$work/run/$side.$layout.$mode options=()
    mkdir -p "$dir"
    cp "$work/in/bench.$layout" "$work/in/bench.pal" "$dir/"
    case $mode in -i|-a) options=("$mode") ;; esac
    local pid
    (cd "$dir" && PATH=$discarding:$PATH exec valgrind --tool=callgrind --log-file=/dev/null \
        --callgrind-out-file="$dir/callgrind.%p" "$program" "${options[@]}" "$layout" bench.pal "bench.$layout" \
        >/dev/null 2>&1) &
    pid=$!
    wait "$pid" || true
    sed -n 's/^summary: //p' "$dir/callgrind.$pid" >"$work/$side.$layout.$mode"
}

# count_benchmark SIDE PROGRAM NAME: Ir per iteration of the benchmark's last run.
count_benchmark() {
    local side=$1 program=$2 name=$3
    local dir=$work/bench/$side.${name//\//_}
    mkdir -p "$dir"
    (cd "$dir" && LD_BIND_NOW=1 valgrind --tool=callgrind --log-file=/dev/null --callgrind-out-file="$dir/callgrind" \
        --zero-before='benchmark::State::StartKeepRunning()' --dump-before='benchmark::State::FinishKeepRunning()' \
        "$program" --benchmark_filter="^${name}\$" --benchmark_min_time=2 --benchmark_format=json >"$dir/json" 2>/dev/null)
    local last first ir iterations
    last=$(find "$dir" -name 'callgrind.*' | sed 's/.*\.//' | sort -n | tail -n 1)
    [ "$last" -ge 2 ] || return 0
    first=$(sed -n 's/^summary: //p' "$dir/callgrind.1")
    ir=$(sed -n 's/^summary: //p' "$dir/callgrind.$last")
    iterations=$(sed -nE 's/^ *"iterations": ([0-9]+),$/\1/p' "$dir/json")
    awk -v first="$first" -v ir="$ir" -v n="$iterations" 'BEGIN { printf "%.0f\n", (ir - first) / (n - 1) }' \
        >"$work/$side.bench.${name//\//_}"
}
export -f count_conversion count_benchmark

benchmarks=()
if [ -x "$old_bench" ] && [ -x "$new_bench" ]; then
    old_bench=$(realpath "$old_bench") new_bench=$(realpath "$new_bench")
    filter='^(decode_|infer_width_from_overlap|gif_still_ours)'
    list() { "$1" --benchmark_list_tests=true --benchmark_filter="$filter"; }
    mapfile -t benchmarks < <(comm -12 <(list "$old_bench" | sort) <(list "$new_bench" | sort))
    comm -3 <(list "$old_bench" | sort) <(list "$new_bench" | sort) | sed 's/^\t*/benchmark in one build only: /'
else
    echo "no spritegif_bench in both builds: the benchmarks are left out"
fi

started=$EPOCHREALTIME
{
    for layout in cel cow cl2; do
        for mode in classic -i -a; do
            echo "count_conversion old $old $layout $mode"
            echo "count_conversion new $new $layout $mode"
        done
    done
    for name in "${benchmarks[@]}"; do
        echo "count_benchmark old $old_bench $name"
        echo "count_benchmark new $new_bench $name"
    done
} | xargs -P "${CALLGRIND_JOBS:-8}" -L 1 bash -c '"$@"' _
seconds=$(awk -v a="$started" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.0f", b - a }')

over=false
row() {  # row LABEL KEY
    local old_ir new_ir ratio
    old_ir=$(cat "$work/old.$2" 2>/dev/null || true) new_ir=$(cat "$work/new.$2" 2>/dev/null || true)
    if [ -z "$old_ir" ] || [ -z "$new_ir" ]; then
        printf '%-44s %15s %15s  no count\n' "$1" "${old_ir:--}" "${new_ir:--}"
        over=true
        return
    fi
    ratio=$(awk -v a="$old_ir" -v b="$new_ir" 'BEGIN { printf "%.4f", b / a }')
    printf '%-44s %15s %15s %8s' "$1" "$old_ir" "$new_ir" "$ratio"
    if awk -v r="$ratio" 'BEGIN { exit !(r > 1.02) }'; then
        printf '  over 1.02'
        over=true
    fi
    printf '\n'
}
printf '%-44s %15s %15s %8s\n' "" "old Ir" "new Ir" new/old
for layout in cel cow cl2; do
    for mode in classic -i -a; do row "bench.$layout $mode" "$layout.$mode"; done
done
for name in "${benchmarks[@]}"; do row "$name (per iteration)" "bench.${name//\//_}"; done
echo "$seconds s under callgrind"
! $over
