#!/usr/bin/env bash
# Builds spritegif, spritegif-encode and the sample maker, writes the bundled samples into
# out/samples and converts each of them there: GIFs for every frame and a .bat merge script per
# sprite file. Then it merges each animation with gifsicle, as the merge script would with
# gifmerge, and encodes the animations back into sprite files, which must equal the samples.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/dependencies.sh

ensure_packages "${build_packages[@]}" "${encoder_packages[@]}" "${merge_packages[@]}" || exit 1
command -v ppmtogif >/dev/null || ensure_packages "${converter_packages[@]}" || exit 1

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DSPRITEGIF_TESTS=OFF >/dev/null
cmake --build build/release

# Runs the gifmerge lines of a batch script with gifsicle: the same frames, transparent black
# (-0,0,0), delay (-20: 20 hundredths of a second) and endless loop (-l0); each frame clears its
# place before the next, so that transparent pixels show what lies behind the animation, not the
# frame before.
merge_animations() {
    local line arguments inputs output
    while IFS= read -r line; do
        line=${line%$'\r'}
        [[ $line == "gifmerge -0,0,0 -20 -l0 "* ]] || continue
        arguments=${line#gifmerge -0,0,0 -20 -l0 }
        [[ $arguments == "> "* ]] && continue  # a group without frames
        output=${arguments##*> }
        inputs=${arguments% > *}
        # shellcheck disable=SC2086  # the samples' names are plain words
        gifsicle --disposal=background --transparent='#000000' --delay=20 --loopcount=forever $inputs >"$output"
    done <"$1"
}

out=out/samples
rm -rf "$out"
build/release/tools/make_samples "$out"
program=$(pwd)/build/release/spritegif
encoder=$(pwd)/build/release/spritegif-encode
netpbm_progress='^(pamtogif|ppmtogif): (computing colormap\.\.\.|[0-9]+ colors? found)$'
(
    cd "$out"
    for sample in cel:bounce.cel cow:gems.cow cl2:flames.cl2; do
        type=${sample%%:*} file=${sample#*:}
        echo "== spritegif $type sample.pal $file"
        # netpbm's progress lines are left out; our report lines and every error stay.
        "$program" "$type" sample.pal "$file" 2> >(grep -vE "$netpbm_progress" >&2)
        merge_animations "${file%.*}.bat"
    done

    echo "== spritegif-encode: the animations back into sprite files"
    "$encoder" cel sample.pal bounce.again.cel bounce.gif
    "$encoder" cow sample.pal gems.again.cow gems_000.gif -g gems_001.gif
    "$encoder" cl2 sample.pal flames.again.cl2 flames_000.gif -g flames_001.gif
    for file in bounce.cel gems.cow flames.cl2; do
        cmp "$file" "${file%.*}.again.${file##*.}"
        echo "${file%.*}.again.${file##*.} equals $file"
    done
)
echo "GIFs, animations, merge scripts and the encoded files are in $out:"
ls "$out"
