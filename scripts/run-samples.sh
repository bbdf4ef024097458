#!/usr/bin/env bash
# Builds spritegif, spritegif-encode and the sample maker, writes the bundled samples into
# out/samples and converts each of them there: through ppmtogif into GIFs for every frame and a
# .bat merge script per sprite file, then with -a into one animated GIF per animation, written by
# spritegif itself. The animations are encoded back into sprite files, which must equal the
# samples.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/dependencies.sh

ensure_packages "${build_packages[@]}" "${encoder_packages[@]}" || exit 1
command -v ppmtogif >/dev/null || ensure_packages "${converter_packages[@]}" || exit 1

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DSPRITEGIF_TESTS=OFF >/dev/null
cmake --build build/release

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
        echo "== spritegif -a $type sample.pal $file"
        "$program" -a "$type" sample.pal "$file"
    done

    echo "== spritegif -s cow sample.pal gems.cow: one sprite sheet and its atlas"
    "$program" -s -q cow sample.pal gems.cow
    "$encoder" cow sample.pal gems.sheet.cow gems.json
    cmp gems.cow gems.sheet.cow
    echo "gems.sheet.cow, back from gems.json and gems.png, equals gems.cow"

    echo "== spritegif-encode: the animations back into sprite files"
    "$encoder" cel sample.pal bounce.again.cel bounce.gif
    "$encoder" cow sample.pal gems.again.cow gems_000.gif -g gems_001.gif
    "$encoder" cl2 sample.pal flames.again.cl2 flames_000.gif -g flames_001.gif
    for file in bounce.cel gems.cow flames.cl2; do
        cmp "$file" "${file%.*}.again.${file##*.}"
        echo "${file%.*}.again.${file##*.} equals $file"
    done
)
echo "GIFs, animations, merge scripts, the sheet and the encoded files are in $out:"
ls "$out"
