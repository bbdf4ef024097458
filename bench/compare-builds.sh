#!/usr/bin/env bash
# Runs two builds on the same inputs and compares what they do, byte for byte: standard error,
# exit status and every file made (names and bytes). The inputs are the bundled samples, the
# bench files and the regression corpus fuzz/compat (each input's sprite bytes, its layout byte
# left out), each taken as cel, cow and cl2, in three modes: the classic form with netpbm's
# ppmtogif (the image copied into the run's folder, where the outputs go), -i -o DIR and
# -a -o DIR, each run in a fresh folder. netpbm's own messages are left out of standard error:
# they come in no fixed order with ours, even after we exit. Then spritegif-encode of each build on the same images:
# the frames and animations that the old build made of the samples and the bench files, and
# inputs that must fail. Each difference is printed (input, mode, what differs); the exit status
# is 1 on any, and the work folder is then kept for a look.
#
#   bash bench/compare-builds.sh OLD_DIR NEW_DIR
#
# Each DIR holds spritegif and spritegif-encode (a build folder will do). Both programs are run
# by their bare names from PATH, so that usage lines read alike. COMPARE_JOBS (8) runs at once;
# a run over COMPARE_TIMEOUT (60) seconds is ended and shows as status 124. The sample and
# bench files come from the tools of this tree, built in build/compare.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/dependencies.sh

[ $# -eq 2 ] || { echo "usage: $0 OLD_DIR NEW_DIR" >&2; exit 2; }
for dir in "$1" "$2"; do
    for program in spritegif spritegif-encode; do
        [ -x "$dir/$program" ] || { echo "$dir/$program: no such program" >&2; exit 2; }
    done
done

ensure_packages "${build_packages[@]}" "${encoder_packages[@]}" || exit 1
command -v ppmtogif >/dev/null || ensure_packages "${converter_packages[@]}" || exit 1

tools=build/compare
cmake -S . -B "$tools" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSPRITEGIF_TESTS=OFF >/dev/null
cmake --build "$tools" --target make_samples make_bench_sprites >/dev/null

work=$(mktemp -d)
keep=false
trap '$keep || rm -rf "$work"' EXIT
mkdir -p "$work/bin/old" "$work/bin/new" "$work/inputs"
for program in spritegif spritegif-encode; do
    ln -s "$(realpath "$1/$program")" "$work/bin/old/$program"
    ln -s "$(realpath "$2/$program")" "$work/bin/new/$program"
done

# Every input as STEM with its bytes in inputs/STEM and its palette: inputs/STEM.palette names it.
"$tools/tools/make_samples" "$work/samples" >/dev/null
"$tools/bench/make_bench_sprites" "$work/bench" >/dev/null
cp "$work/samples/sample.pal" "$work/bench/bench.pal" "$work/inputs/"
add_input() {  # add_input STEM FILE PALETTE
    cp "$2" "$work/inputs/$1"
    echo "$3" >"$work/inputs/$1.palette"
}
add_input bounce "$work/samples/bounce.cel" sample.pal
add_input gems "$work/samples/gems.cow" sample.pal
add_input flames "$work/samples/flames.cl2" sample.pal
for layout in cel cow cl2; do add_input "bench_$layout" "$work/bench/bench.$layout" bench.pal; done
for input in fuzz/compat/*; do
    tail -c +2 "$input" >"$work/inputs/${input##*/}"
    echo sample.pal >"$work/inputs/${input##*/}.palette"
done

# run_conversion BUILD STEM LAYOUT MODE: one run in runs/BUILD/STEM.LAYOUT.MODE, its standard
# error and status in meta/BUILD/ beside it, so that they are no file the run made.
run_conversion() {
    local build=$1 stem=$2 layout=$3 mode=$4
    local id=$stem.$layout.$mode
    local dir=$work/runs/$build/$id palette
    palette=$(cat "$work/inputs/$stem.palette")
    mkdir -p "$dir"
    cp "$work/inputs/$stem" "$dir/$stem.$layout"
    cp "$work/inputs/$palette" "$dir/"
    local options=()
    case $mode in
        i) options=(-i -o out); mkdir "$dir/out" ;;
        a) options=(-a -o out); mkdir "$dir/out" ;;
    esac
    local status=0
    (cd "$dir" && PATH=$work/bin/$build:$PATH timeout "$timeout" \
        spritegif "${options[@]}" "$layout" "$palette" "$stem.$layout") \
        2>"$work/raw/$build/$id.err" </dev/null >"$work/meta/$build/$id.out" || status=$?
    echo "$status" >"$work/meta/$build/$id.status"
    # The converter's own messages reach standard error beside ours, unordered with them, and
    # one that we end or leave may still write after we exit: only our lines are compared.
    local raw=$work/raw/$build/$id.err
    if [ "$mode" = classic ]; then
        grep -vE '^(pam|ppm)togif: ' "$raw" >"$work/meta/$build/$id.err" || true
    else
        cp "$raw" "$work/meta/$build/$id.err"
    fi
}

# run_encode BUILD ID LAYOUT OUTPUT ARGUMENT...: spritegif-encode in runs/BUILD/encode.ID, with
# the images in the shared folder encode-inputs under one relative path for both builds. An
# argument - takes the standard input from encode-inputs/ID.stdin.
run_encode() {
    local build=$1 id=encode.$2
    shift 2
    local dir=$work/runs/$build/$id stdin=/dev/null
    [ -e "$work/encode-inputs/$id.stdin" ] && stdin=$work/encode-inputs/$id.stdin
    mkdir -p "$dir"
    local status=0
    (cd "$dir" && PATH=$work/bin/$build:$PATH timeout "$timeout" spritegif-encode "$@") \
        2>"$work/meta/$build/$id.err" <"$stdin" >"$work/meta/$build/$id.out" || status=$?
    echo "$status" >"$work/meta/$build/$id.status"
}
export -f run_conversion run_encode
export work timeout=${COMPARE_TIMEOUT:-60}
jobs=${COMPARE_JOBS:-8}
mkdir -p "$work/meta/old" "$work/meta/new" "$work/raw/old" "$work/raw/new"

# Runs each line of standard input (a function and its words) COMPARE_JOBS at a time.
# (xargs would join a line ending in a blank with the next.)
run_all() { sed 's/ *$//' | xargs -P "$jobs" -L 1 bash -c '"$@"' _; }

started=$EPOCHREALTIME
for input in "$work/inputs"/*.palette; do
    stem=${input##*/}
    stem=${stem%.palette}
    for layout in cel cow cl2; do
        for mode in classic i a; do
            for build in old new; do echo "run_conversion $build $stem $layout $mode"; done
        done
    done
done | run_all

# The images to encode back: what the old build made of the samples and the bench files (each
# as its own layout), under encode-inputs/STEM.MODE/; -i and the classic form write frame GIFs,
# -a one animation per group.
images=$work/encode-inputs
mkdir -p "$images"
for entry in bounce:cel gems:cow flames:cl2 bench_cel:cel bench_cow:cow bench_cl2:cl2; do
    stem=${entry%%:*} layout=${entry#*:}
    cp -r "$work/runs/old/$stem.$layout.i/out" "$images/$stem.i"
    cp -r "$work/runs/old/$stem.$layout.a/out" "$images/$stem.a"
    mkdir "$images/$stem.classic"
    cp "$work/runs/old/$stem.$layout.classic"/*.gif "$images/$stem.classic/"
done

# The encoder's arguments for the GIFs of one folder, as seen from a run's folder: frame GIFs
# STEM_GGG_FFF.gif (or STEM_FFF.gif, STEM.gif of a cel file) in order, a -g before each group
# after the first; animations STEM_GGG.gif one group each.
gif_arguments() {  # gif_arguments FOLDER
    local folder=$1 previous='' group gif name
    for gif in "$images/$folder"/*.gif; do
        name=${gif##*/}
        group=$(sed -nE 's/^.*_([0-9]{3})_[0-9]{3}\.gif$/\1/p; s/^.*_([0-9]{3})\.gif$/\1/p' <<<"$name")
        case $folder in *.a) ;; *) [[ $name =~ _[0-9]{3}_[0-9]{3}\.gif$ ]] || group= ;; esac
        [ -n "$previous" ] && [ -n "$group" ] && [ "$group" != "$previous" ] && printf -- '-g '
        previous=$group
        printf '../../../encode-inputs/%s/%s ' "$folder" "$name"
    done
}

# A 1 x 1 PPM of a colour that the sample palette lacks, for the refusal and for -n.
printf 'P6\n1 1\n255\n\001\002\003' >"$images/odd.ppm"
head -c 200 "$images/bounce.a/bounce.gif" >"$images/cut.gif"
cp "$images/gems.a/gems_000.gif" "$images/encode.stdin.stdin"
cp "$images/cut.gif" "$images/over.gif"
pal=../../../inputs/sample.pal
{
    for entry in bounce:cel gems:cow flames:cl2 bench_cel:cel bench_cow:cow bench_cl2:cl2; do
        stem=${entry%%:*} layout=${entry#*:}
        palette=../../../inputs/$(cat "$work/inputs/$stem.palette")
        for mode in classic i a; do
            echo "$stem.$mode $layout $palette $stem.$layout $(gif_arguments "$stem.$mode")"
        done
    done
    echo "usage"
    echo "layout xyz $pal out.cel ../../../encode-inputs/bounce.a/bounce.gif"
    echo "no-image cel $pal out.cel no-such.gif"
    echo "no-palette cel no-such.pal out.cel ../../../encode-inputs/bounce.a/bounce.gif"
    echo "not-an-image cel $pal out.cel $pal"
    echo "cut cel $pal out.cel ../../../encode-inputs/cut.gif"
    echo "odd-colour cel $pal out.cel ../../../encode-inputs/odd.ppm"
    echo "nearest cel $pal out.cel -n ../../../encode-inputs/odd.ppm"
    echo "over-an-image cel $pal ../../../encode-inputs/over.gif ../../../encode-inputs/odd.ppm"
    echo "no-folder cel $pal no/such/out.cel ../../../encode-inputs/bounce.a/bounce.gif"
    echo "stdin cow $pal out.cow -"
} | while read -r id arguments; do
    for build in old new; do echo "run_encode $build $id $arguments"; done
done | run_all
seconds=$(awk -v a="$started" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.0f", b - a }')

# Every difference as INPUT, MODE: WHAT (a missing run counts as its files differing).
report() {
    local line id path what
    while IFS= read -r line; do
        case $line in
            "Files $work/"*" differ")
                path=${line#"Files $work/"}
                path=${path%% and *}
                what="bytes of ${path#*/*/*/}" ;;
            "Only in $work/"*)
                path=${line#"Only in $work/"}
                what="only $(cut -d/ -f2 <<<"$path") made ${path##*: }"
                path=${path%: *}/ ;;
            *) echo "$line"; continue ;;
        esac
        id=$(cut -d/ -f3 <<<"$path")
        case $path in
            meta/*)
                what=$(case $id in
                    *.err) echo "standard error" ;;
                    *.status) echo "exit status $(cat "$work/meta/old/$id") against $(cat "$work/meta/new/$id")" ;;
                    *.out) echo "standard output" ;;
                    esac)
                id=${id%.*} ;;
        esac
        case $id in
            encode.*) echo "spritegif-encode ${id#encode.}: $what" ;;
            *) local rest=${id%.*} mode
               case ${id##*.} in classic) mode="the classic form" ;; *) mode="-${id##*.} -o DIR" ;; esac
               echo "input ${rest%.*} as ${rest##*.}, $mode: $what" ;;
        esac
    done
}
differences=$( { diff -rq "$work/meta/old" "$work/meta/new"; diff -rq --no-dereference "$work/runs/old" "$work/runs/new"; } 2>&1 | report) || true
conversions=$(find "$work/meta/old" -name '*.status' ! -name 'encode.*' | wc -l)
encodes=$(find "$work/meta/old" -name 'encode.*.status' | wc -l)
failed=$(cat "$work/meta/old"/*.status | grep -cv '^0$' || true)
echo "$conversions conversions and $encodes encodes per build ($failed of them ending with a status other than 0) in $seconds s"
if [ -n "$differences" ]; then
    keep=true
    echo "$differences"
    echo "the runs are kept in $work"
    exit 1
fi
echo "no difference"
