#!/usr/bin/env bash
# Builds spritegif and the sample maker, writes the bundled samples into out/samples and converts
# each of them there: GIFs for every frame and a .bat merge script per sprite file.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/dependencies.sh

ensure_packages "${build_packages[@]}" || exit 1
command -v ppmtogif >/dev/null || ensure_packages "${converter_packages[@]}" || exit 1

cmake -S . -B build/release -G Ninja -DCMAKE_BUILD_TYPE=Release -DSPRITEGIF_TESTS=OFF >/dev/null
cmake --build build/release

out=out/samples
rm -rf "$out"
build/release/tools/make_samples "$out"
program=$(pwd)/build/release/spritegif
netpbm_progress='^(pamtogif|ppmtogif): (computing colormap\.\.\.|[0-9]+ colors? found)$'
(
    cd "$out"
    for sample in cel:bounce.cel cow:gems.cow cl2:flames.cl2; do
        echo "== spritegif ${sample%%:*} sample.pal ${sample#*:}"
        # netpbm's progress lines are left out; our report lines and every error stay.
        "$program" "${sample%%:*}" sample.pal "${sample#*:}" 2> >(grep -vE "$netpbm_progress" >&2)
    done
)
echo "GIFs and merge scripts are in $out:"
ls "$out"
