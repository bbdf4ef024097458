#!/usr/bin/env bash
# Times whole conversions of a large generated sprite file of each layout against the floor:
# the same frames as ready PPM files piped one after another into `ppmtogif -t 0,0,0` by
# floor_driver. The two runs alternate, and the median of the ratios a/b of the pairs is printed
# per layout, with spritegif's peak resident memory.
#
#   bash bench/compare.sh [--discard] [--pairs N] [--baseline SPRITEGIF] [--spritegif SPRITEGIF]
#   bash bench/compare.sh --modes [--over-existing] [--pairs N] [--spritegif SPRITEGIF]
#   bash bench/compare.sh --folder [--pairs N] [--baseline SPRITEGIF] [--spritegif SPRITEGIF]
#
#   --discard        both sides use a converter that only reads its input, not netpbm's:
#                    the ratio then shows spritegif's own cost beside bare process starts
#   --pairs N        pairs per layout (default 7)
#   --baseline BIN   side b is another spritegif binary converting the same file, instead of
#                    the floor: a before/after comparison in one run
#   --spritegif BIN  side a is this binary instead of the one built here
#   --modes          the converter route (with netpbm's ppmtogif) against the GIFs written in
#                    process, side by side in one run: -i, -a, -i -f png, -a -f png and -s on one
#                    thread, -i -j 8 and -a -j 8; per layout the median time of each and the median of the ratios
#                    route/mode of the rounds, each round running all of them in turn. Each
#                    run writes into a folder emptied of the run before's outputs (untimed);
#                    then the total size of -i's frame GIFs and of -i -f png's frame PNGs, and the peak RSS of -i -j 8 and of -s
#   --over-existing  with --modes, each run replaces the GIFs of the run before instead: on
#                    ext4 a file emptied and written again is flushed when it is closed
#   --folder         a folder per layout (4 copies of the generated file, 20 of the bundled
#                    sample) in one run into an output folder, -q, in each mode (the converter
#                    route with netpbm's ppmtogif, -i, -a): the median time of -j 1 and -j 8 and
#                    the median of their ratios; with --baseline also that binary's -j 8
#
# It builds a release tree in build/bench first.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/dependencies.sh

discard=false
modes=false
over_existing=false
folder=false
pairs=7
baseline=
spritegif=
while [ $# -gt 0 ]; do
    case $1 in
        --discard) discard=true ;;
        --modes) modes=true ;;
        --over-existing) over_existing=true ;;
        --folder) folder=true ;;
        --pairs) pairs=$2; shift ;;
        --baseline) baseline=$(realpath "$2"); shift ;;
        --spritegif) spritegif=$(realpath "$2"); shift ;;
        *) echo "usage: $0 [--discard | --modes [--over-existing] | --folder] [--pairs N] [--baseline SPRITEGIF] [--spritegif SPRITEGIF]" >&2; exit 2 ;;
    esac
    shift
done

ensure_packages "${build_packages[@]}" "${compare_packages[@]}" || exit 1
build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSPRITEGIF_TESTS=OFF >/dev/null
cmake --build "$build" --target spritegif make_bench_sprites floor_driver discard_input >/dev/null
[ -n "$spritegif" ] || spritegif=$(realpath "$build/spritegif")
floor_driver=$(realpath "$build/bench/floor_driver")
if $discard; then
    converter_dir=$(realpath "$build/bench/discarding")
else
    command -v ppmtogif >/dev/null || ensure_packages "${converter_packages[@]}" ||
        { echo "ppmtogif (netpbm) is needed, or use --discard" >&2; exit 1; }
    converter_dir=$(dirname "$(command -v ppmtogif)")
fi

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# The floor's PPM files are spritegif's own streams, copied into the GIF files' places by a
# converter that copies its input.
copying_converter=$work/copying
mkdir -p "$copying_converter"
printf '#!/bin/sh\nexec cat\n' >"$copying_converter/ppmtogif"
chmod +x "$copying_converter/ppmtogif"
"$build/bench/make_bench_sprites" "$work/in"
palette=$work/in/bench.pal

# Seconds that a command takes, from bash's own clock.
seconds_of() {
    local start=$EPOCHREALTIME
    "$@"
    awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.6f\n", b - a }'
}

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

convert() {  # convert DIR BINARY LAYOUT [OPTION...]
    local dir=$1 binary=$2 layout=$3
    shift 3
    (cd "$dir" && PATH=$converter_dir:$PATH "$binary" "$@" "$layout" "$palette" "bench.$layout" 2>/dev/null)
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f\n", a / b }'; }

if $modes; then
    mode_options=("-i" "-a" "-i -f png" "-a -f png" "-i -j 8" "-a -j 8" "-s")
    # timed DIR COMMAND...: the seconds of the command, in DIR emptied of the outputs before.
    timed() {
        $over_existing || find "$1" -maxdepth 1 \( -name '*.gif' -o -name '*.png' -o -name '*.json' -o -name '*.bat' \) -delete
        shift
        seconds_of "$@"
    }
    echo "converter route: $converter_dir/ppmtogif; in process: $(IFS=,; echo "${mode_options[*]}");" \
        "$pairs rounds; $($over_existing && echo "over the outputs of the run before" || echo "into emptied folders")"
    for layout in cel cow cl2; do
        dir=$work/$layout
        mkdir -p "$dir/route"
        cp "$work/in/bench.$layout" "$dir/route/"
        for m in "${!mode_options[@]}"; do
            mkdir -p "$dir/mode$m"
            cp "$work/in/bench.$layout" "$dir/mode$m/"
        done
        # Each mode's options split into words on purpose.
        run_mode() { convert "$dir/mode$1" "$spritegif" "$layout" ${mode_options[$1]}; }
        convert "$dir/route" "$spritegif" "$layout"  # warm the caches
        for m in "${!mode_options[@]}"; do run_mode "$m"; done
        route_times=()
        declare -A mode_times=() speedups=()
        for ((round = 0; round < pairs; ++round)); do
            route=$(timed "$dir/route" convert "$dir/route" "$spritegif" "$layout")
            route_times+=("$route")
            for m in "${!mode_options[@]}"; do
                t=$(timed "$dir/mode$m" run_mode "$m")
                mode_times[$m]+="$t "
                speedups[$m]+="$(ratio "$route" "$t") "
            done
        done
        printf '%s: route %.3f s' "$layout" "$(printf '%s\n' "${route_times[@]}" | median)"
        for m in "${!mode_options[@]}"; do
            # shellcheck disable=SC2086
            printf '; %s %.4f s (%.1fx)' "${mode_options[$m]}" "$(printf '%s\n' ${mode_times[$m]} | median)" \
                "$(printf '%s\n' ${speedups[$m]} | median)"
        done
        rss=$(cd "$dir/mode0" && /usr/bin/time -f %M "$spritegif" -i -j 8 "$layout" "$palette" "bench.$layout" 2>&1 >/dev/null | tail -n 1)
        printf '; peak RSS of -i -j 8 %d KiB' "$rss"
        sheet_rss=$(cd "$dir/mode6" && /usr/bin/time -f %M "$spritegif" -s "$layout" "$palette" "bench.$layout" 2>&1 >/dev/null | tail -n 1)
        printf ', of -s %d KiB' "$sheet_rss"
        # The frames of the last round stay: -i's GIFs and -i -f png's PNGs, bytes in all.
        gif_bytes=$(find "$dir/mode0" -maxdepth 1 -name '*.gif' -printf '%s\n' | awk '{ t += $1 } END { print t + 0 }')
        png_bytes=$(find "$dir/mode2" -maxdepth 1 -name '*.png' -printf '%s\n' | awk '{ t += $1 } END { print t + 0 }')
        printf '; frame GIFs %d bytes, frame PNGs %d bytes\n' "$gif_bytes" "$png_bytes"
        unset mode_times speedups
    done
    exit 0
fi

if $folder; then
    cmake --build "$build" --target make_samples >/dev/null
    "$build/tools/make_samples" "$work/samples" >/dev/null
    folder_modes=("" "-i" "-a")
    echo "a folder per layout: 4 copies of the generated file, 20 of the sample; $pairs rounds;" \
        "converter route: $converter_dir/ppmtogif${baseline:+; baseline $baseline}"
    for layout in cel cow cl2; do
        dir=$work/folder_$layout
        mkdir -p "$dir/in"
        for k in 1 2 3 4; do cp "$work/in/bench.$layout" "$dir/in/big$k.$layout"; done
        for k in $(seq 1 20); do cp "$work/samples/"*."$layout" "$dir/in/small$k.$layout"; done
        # run_folder BINARY JOBS [OPTION]: one run over the folder into an empty output folder.
        run_folder() {
            local binary=$1 jobs=$2
            shift 2
            PATH=$converter_dir:$PATH "$binary" "$@" -q -j "$jobs" -o "$dir/out" "$layout" "$palette" "$dir/in"/* 2>/dev/null
        }
        timed_folder() {
            rm -rf "$dir/out"
            mkdir "$dir/out"
            seconds_of run_folder "$@"
        }
        printf '%s:' "$layout"
        for mode in "${folder_modes[@]}"; do
            one_times=() eight_times=() base_times=() speedups=()
            # shellcheck disable=SC2086
            timed_folder "$spritegif" 8 $mode >/dev/null  # warm the caches
            for ((round = 0; round < pairs; ++round)); do
                # shellcheck disable=SC2086
                one=$(timed_folder "$spritegif" 1 $mode)
                # shellcheck disable=SC2086
                eight=$(timed_folder "$spritegif" 8 $mode)
                one_times+=("$one") eight_times+=("$eight")
                speedups+=("$(ratio "$one" "$eight")")
                # shellcheck disable=SC2086
                [ -z "$baseline" ] || base_times+=("$(timed_folder "$baseline" 8 $mode)")
            done
            printf ' %s -j 1 %.3f s, -j 8 %.3f s (%.1fx)' "${mode:-route}" "$(printf '%s\n' "${one_times[@]}" | median)" \
                "$(printf '%s\n' "${eight_times[@]}" | median)" "$(printf '%s\n' "${speedups[@]}" | median)"
            [ -z "$baseline" ] || printf ', baseline -j 8 %.3f s' "$(printf '%s\n' "${base_times[@]}" | median)"
            printf ';'
        done
        printf '\n'
    done
    exit 0
fi

# In a subshell that changes directory, as convert runs spritegif: bash's fork then costs both
# sides alike (a few milliseconds a run).
pipe_floor() {
    (cd "$dir/ppm" && PATH=$converter_dir:$PATH "$floor_driver" "${ppm_files[@]}" 2>/dev/null)
}

if [ -n "$baseline" ]; then b_name="baseline"; else b_name="floor"; fi
echo "converter: $( $discard && echo "reads and discards" || echo "$converter_dir/ppmtogif" ); b: $b_name; $pairs pairs"
for layout in cel cow cl2; do
    dir=$work/$layout
    mkdir -p "$dir/a" "$dir/b" "$dir/ppm"
    cp "$work/in/bench.$layout" "$dir/a/"
    cp "$work/in/bench.$layout" "$dir/b/"
    cp "$work/in/bench.$layout" "$dir/ppm/"
    (cd "$dir/ppm" && PATH=$copying_converter:$PATH "$spritegif" "$layout" "$palette" "bench.$layout" 2>/dev/null)
    rm -f "$dir/ppm/bench.$layout" "$dir/ppm/bench.bat"
    for gif in "$dir/ppm"/*.gif; do mv "$gif" "${gif%.gif}.ppm"; done
    ppm_files=("$dir/ppm"/*.ppm)

    run_a() { convert "$dir/a" "$spritegif" "$layout"; }
    if [ -n "$baseline" ]; then run_b() { convert "$dir/b" "$baseline" "$layout"; }; else run_b() { pipe_floor; }; fi
    run_a; run_b  # warm the caches

    ratios=() a_times=() b_times=()
    for ((pair = 0; pair < pairs; ++pair)); do
        if ((pair % 2 == 0)); then
            a=$(seconds_of run_a); b=$(seconds_of run_b)
        else
            b=$(seconds_of run_b); a=$(seconds_of run_a)
        fi
        a_times+=("$a") b_times+=("$b")
        ratios+=("$(awk -v a="$a" -v b="$b" 'BEGIN { printf "%.4f\n", a / b }')")
    done
    rss=$(cd "$dir/a" && PATH=$converter_dir:$PATH /usr/bin/time -f %M "$spritegif" "$layout" "$palette" "bench.$layout" 2>&1 >/dev/null | tail -n 1)
    printf '%s: %d frames, a/b median %.3f (min %.3f, max %.3f); median a %.3f s, b %.3f s; peak RSS %d KiB\n' \
        "$layout" "${#ppm_files[@]}" "$(printf '%s\n' "${ratios[@]}" | median)" \
        "$(printf '%s\n' "${ratios[@]}" | sort -g | head -n 1)" "$(printf '%s\n' "${ratios[@]}" | sort -g | tail -n 1)" \
        "$(printf '%s\n' "${a_times[@]}" | median)" "$(printf '%s\n' "${b_times[@]}" | median)" "$rss"
done
