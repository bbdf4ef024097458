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
#   bash bench/compare.sh --figures [--layouts LIST] [--pairs N] [--baseline SPRITEGIF] [--spritegif SPRITEGIF]
#
#   --figures        the four below in turn; each can be run alone
#   --floor          -i and -a of each generated file on one thread against its floor, the sum
#                    of its parts, each its own command: the decoding and width inference
#                    (spritegif -l), the encoding of the same frames in memory (encode_frames,
#                    its own clock) and the writing of the same bytes (cp -r of the output
#                    folder). Rounds alternate the order; per mode the median of each part, of
#                    the floor and of the ratios run/floor
#   --scaling        -j 8 against -j 1 with -i and -a: one generated file, 16 copies of it,
#                    and the bench folder of --folder; median times and median speed-ups
#   --sizes          the bytes of the GIFs of the bundled samples and the generated files in
#                    each mode (the converter route when ppmtogif is found, -i, -a), with
#                    --baseline beside that binary's (and then exits 1 if any total grew),
#                    and what gifsicle -O3 makes of the animations of -a (not a gate: it
#                    renumbers colours and crops frames, which the way back cannot follow)
#   --memory         the peak resident memory of -a -j 8 over 32 copies of bench.cel and of
#                    -i -j 8 and -a -j 8 over the bench folder, with --baseline beside that
#                    binary's
#   --layouts LIST   the layouts of --figures, --floor, --scaling and --memory's folder
#                    (default "cel cow cl2")
#
# It builds a release tree in build/bench first.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/dependencies.sh

discard=false
modes=false
over_existing=false
folder=false
floor=false
scaling=false
sizes=false
memory=false
layouts="cel cow cl2"
pairs=7
baseline=
spritegif=
while [ $# -gt 0 ]; do
    case $1 in
        --discard) discard=true ;;
        --modes) modes=true ;;
        --over-existing) over_existing=true ;;
        --folder) folder=true ;;
        --figures) floor=true scaling=true sizes=true memory=true ;;
        --floor) floor=true ;;
        --scaling) scaling=true ;;
        --sizes) sizes=true ;;
        --memory) memory=true ;;
        --layouts) layouts=$2; shift ;;
        --pairs) pairs=$2; shift ;;
        --baseline) baseline=$(realpath "$2"); shift ;;
        --spritegif) spritegif=$(realpath "$2"); shift ;;
        *) echo "usage: $0 [--discard | --modes [--over-existing] | --folder | --figures | --floor | --scaling | --sizes | --memory]" \
                "[--layouts LIST] [--pairs N] [--baseline SPRITEGIF] [--spritegif SPRITEGIF]" >&2; exit 2 ;;
    esac
    shift
done

figures=false
if $floor || $scaling || $sizes || $memory; then figures=true; fi
ensure_packages "${build_packages[@]}" "${compare_packages[@]}" || exit 1
! $sizes || ensure_packages "${merge_packages[@]}" || exit 1
build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSPRITEGIF_TESTS=OFF >/dev/null
cmake --build "$build" --target spritegif make_bench_sprites floor_driver discard_input encode_frames make_samples >/dev/null
[ -n "$spritegif" ] || spritegif=$(realpath "$build/spritegif")
floor_driver=$(realpath "$build/bench/floor_driver")
if $discard; then
    converter_dir=$(realpath "$build/bench/discarding")
elif $figures; then
    # Only --sizes takes the converter route, and only where ppmtogif is found.
    converter_dir=$(dirname "$(command -v ppmtogif || echo /nonexistent/ppmtogif)")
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

if $figures; then
    "$build/tools/make_samples" "$work/samples" >/dev/null
    encode_frames=$(realpath "$build/bench/encode_frames")
    # in_emptied DIR: DIR exists and is empty.
    in_emptied() { rm -rf "$1" && mkdir -p "$1"; }
    kib_to_mb() { awk -v k="$1" 'BEGIN { printf "%.1f", k / 1024 }'; }
    # bench_folder DIR LAYOUT: 4 copies of the generated file and 20 of the bundled sample.
    bench_folder() {
        mkdir -p "$1"
        for k in 1 2 3 4; do cp "$work/in/bench.$2" "$1/big$k.$2"; done
        for k in $(seq 1 20); do cp "$work/samples/"*."$2" "$1/small$k.$2"; done
    }
    # copies DIR LAYOUT N: N copies of the generated file.
    copies() {
        mkdir -p "$1"
        for k in $(seq 1 "$3"); do cp "$work/in/bench.$2" "$1/copy$k.$2"; done
    }
    # run_into OUT BINARY LAYOUT PALETTE [OPTION...] -- IMAGE...: one run, -q, into OUT. Timed
    # runs empty OUT before the clock starts: removing the outputs of the run before is no part
    # of a run.
    run_into() {
        local out=$1 binary=$2 layout=$3 pal=$4
        shift 4
        local options=()
        while [ "$1" != -- ]; do options+=("$1"); shift; done
        shift
        PATH=$converter_dir:$PATH "$binary" "${options[@]}" -q -o "$out" "$layout" "$pal" "$@" 2>/dev/null
    }
fi

if $floor; then
    echo "floor: each run on one thread (-j 1) against the sum of its parts (spritegif -l, encode_frames, cp -r);" \
        "$pairs rounds, alternating"
    for layout in $layouts; do
        dir=$work/floor_$layout
        image=$work/in/bench.$layout
        for mode in -i -a; do
            encode_option=()
            [ "$mode" = -a ] && encode_option=(-a)
            whole() { run_into "$dir/out" "$spritegif" "$layout" "$palette" "$mode" -j 1 -- "$image"; }
            list() { "$spritegif" -l "$layout" "$palette" "$image" >/dev/null; }
            copy() { cp -r "$dir/out" "$dir/copy"; }
            # timed_run, timed_copy: the seconds of one, its output folder emptied first.
            timed_run() { in_emptied "$dir/out"; seconds_of whole; }
            timed_copy() { rm -rf "$dir/copy"; seconds_of copy; }
            in_emptied "$dir/out"; whole; list; copy  # warm the caches
            runs=() lists=() encodes=() copies_=() floors=() ratios=()
            for ((round = 0; round < pairs; ++round)); do
                if ((round % 2 == 0)); then
                    t_run=$(timed_run)
                    t_list=$(seconds_of list)
                    t_encode=$("$encode_frames" "${encode_option[@]}" --passes 1 "$layout" "$image" | cut -d' ' -f1)
                    t_copy=$(timed_copy)
                else
                    t_copy=$(timed_copy)
                    t_encode=$("$encode_frames" "${encode_option[@]}" --passes 1 "$layout" "$image" | cut -d' ' -f1)
                    t_list=$(seconds_of list)
                    t_run=$(timed_run)
                fi
                t_floor=$(awk -v a="$t_list" -v b="$t_encode" -v c="$t_copy" 'BEGIN { printf "%.6f\n", a + b + c }')
                runs+=("$t_run") lists+=("$t_list") encodes+=("$t_encode") copies_+=("$t_copy") floors+=("$t_floor")
                ratios+=("$(ratio "$t_run" "$t_floor")")
            done
            printf '%s %s: run %.3f s; floor %.3f s (-l %.3f + encoding %.3f + cp %.3f); run/floor %.2f (min %.2f, max %.2f)\n' \
                "$layout" "$mode" "$(printf '%s\n' "${runs[@]}" | median)" "$(printf '%s\n' "${floors[@]}" | median)" \
                "$(printf '%s\n' "${lists[@]}" | median)" "$(printf '%s\n' "${encodes[@]}" | median)" \
                "$(printf '%s\n' "${copies_[@]}" | median)" "$(printf '%s\n' "${ratios[@]}" | median)" \
                "$(printf '%s\n' "${ratios[@]}" | sort -g | head -n 1)" "$(printf '%s\n' "${ratios[@]}" | sort -g | tail -n 1)"
        done
    done
fi

if $scaling; then
    echo "scaling: -j 8 against -j 1; $pairs rounds, alternating"
    for layout in $layouts; do
        dir=$work/scaling_$layout
        mkdir -p "$dir/one"
        cp "$work/in/bench.$layout" "$dir/one/"
        copies "$dir/sixteen" "$layout" 16
        bench_folder "$dir/folder" "$layout"
        for input in one sixteen folder; do
            for mode in -i -a; do
                at_jobs() { run_into "$dir/out" "$spritegif" "$layout" "$palette" "$mode" -j "$1" -- "$dir/$input"/*; }
                timed_at() { in_emptied "$dir/out"; seconds_of at_jobs "$1"; }
                in_emptied "$dir/out"; at_jobs 8  # warm the caches
                ones=() eights=() speedups=()
                for ((round = 0; round < pairs; ++round)); do
                    if ((round % 2 == 0)); then
                        one=$(timed_at 1); eight=$(timed_at 8)
                    else
                        eight=$(timed_at 8); one=$(timed_at 1)
                    fi
                    ones+=("$one") eights+=("$eight") speedups+=("$(ratio "$one" "$eight")")
                done
                printf '%s %s %s: -j 1 %.3f s, -j 8 %.3f s, speed-up %.2fx (min %.2f)\n' "$layout" "$input" "$mode" \
                    "$(printf '%s\n' "${ones[@]}" | median)" "$(printf '%s\n' "${eights[@]}" | median)" \
                    "$(printf '%s\n' "${speedups[@]}" | median)" "$(printf '%s\n' "${speedups[@]}" | sort -g | head -n 1)"
            done
        done
    done
fi

if $sizes; then
    grown=false
    gif_bytes() { find "$1" -maxdepth 1 -name '*.gif' -printf '%s\n' | awk '{ t += $1 } END { print t + 0 }'; }
    size_modes=("-i" "-a")
    [ -x "$converter_dir/ppmtogif" ] && size_modes=("route" "${size_modes[@]}")
    echo "sizes: bytes of the GIFs in each mode${baseline:+, before (baseline $baseline) and after}; gifsicle -O3 of -a's animations"
    declare -A before_total=() after_total=()
    for input in samples/bounce.cel samples/gems.cow samples/flames.cl2 in/bench.cel in/bench.cow in/bench.cl2; do
        layout=${input##*.}
        pal=$work/samples/sample.pal
        [[ $input == in/* ]] && pal=$palette
        printf '%s:' "${input#*/}"
        for mode in "${size_modes[@]}"; do
            options=()
            [ "$mode" = route ] || options=("$mode")
            in_emptied "$work/sizes/after"
            run_into "$work/sizes/after" "$spritegif" "$layout" "$pal" "${options[@]}" -- "$work/$input"
            after=$(gif_bytes "$work/sizes/after")
            after_total[$mode]=$(( ${after_total[$mode]:-0} + after ))
            printf ' %s %d' "$mode" "$after"
            if [ -n "$baseline" ]; then
                in_emptied "$work/sizes/before"
                run_into "$work/sizes/before" "$baseline" "$layout" "$pal" "${options[@]}" -- "$work/$input"
                before=$(gif_bytes "$work/sizes/before")
                before_total[$mode]=$(( ${before_total[$mode]:-0} + before ))
                printf ' (before %d)' "$before"
                if ((after > before)); then printf ' LARGER'; grown=true; fi
            fi
            if [ "$mode" = -a ]; then
                mkdir -p "$work/sizes/gifsicle" && rm -f "$work/sizes/gifsicle/"*.gif
                for gif in "$work/sizes/after"/*.gif; do gifsicle -O3 "$gif" -o "$work/sizes/gifsicle/${gif##*/}"; done
                squeezed=$(gif_bytes "$work/sizes/gifsicle")
                after_total[gifsicle]=$(( ${after_total[gifsicle]:-0} + squeezed ))
                printf ', gifsicle -O3 of -a %d' "$squeezed"
            fi
            printf ';'
        done
        printf '\n'
    done
    printf 'total:'
    for mode in "${size_modes[@]}"; do
        printf ' %s %d' "$mode" "${after_total[$mode]}"
        [ -z "$baseline" ] || printf ' (before %d)' "${before_total[$mode]}"
        printf ';'
    done
    printf ' gifsicle -O3 of -a %d\n' "${after_total[gifsicle]}"
    if $grown; then echo "some GIFs grew against the baseline"; exit 1; fi
fi

if $memory; then
    peak() {  # peak BINARY INPUT_DIR LAYOUT OPTION...: the peak resident memory in KiB
        local binary=$1 input=$2 layout=$3
        shift 3
        in_emptied "$work/memory_out"
        /usr/bin/time -f %M "$binary" "$@" -q -o "$work/memory_out" "$layout" "$palette" "$input"/* 2>&1 >/dev/null | tail -n 1
    }
    echo "memory: peak resident memory${baseline:+, baseline $baseline beside}"
    copies "$work/memory_cel" cel 32
    for binary in "$spritegif" ${baseline:+"$baseline"}; do
        printf '%s: -a -j 8 over 32 copies of bench.cel %s MB' "$binary" "$(kib_to_mb "$(peak "$binary" "$work/memory_cel" cel -a -j 8)")"
        for layout in $layouts; do
            bench_folder "$work/memory_folder_$layout" "$layout"
            printf '; the %s bench folder: -i -j 8 %s MB, -a -j 8 %s MB' "$layout" \
                "$(kib_to_mb "$(peak "$binary" "$work/memory_folder_$layout" "$layout" -i -j 8)")" \
                "$(kib_to_mb "$(peak "$binary" "$work/memory_folder_$layout" "$layout" -a -j 8)")"
        done
        printf '\n'
    done
fi
$figures && exit 0

if $folder; then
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
