#!/usr/bin/env bash
# Builds the libFuzzer targets with clang, replays the regression corpus (fuzz/regression: the
# encoder's seeds of each layout and every input that ever failed) and the seeds as the encoder
# makes them now, then fuzzes for FUZZ_SECONDS (120) in FUZZ_WORKERS (4) processes. A crash, a
# sanitizer report, a leak, a file left open, a wrong PPM stream or script, an input that takes
# over 10 s or over 512 MiB fails the run; the input is left in build/fuzz/run/findings. Then
# the same for the encoder's image input (image_fuzz, fuzz/image_regression, FUZZ_IMAGE_SECONDS,
# findings in build/fuzz/run/images/findings), for the core's GIF reader against giflib
# (gif_reader_fuzz, fuzz/gif_regression and the GIFs of fuzz/image_regression,
# FUZZ_GIF_SECONDS (30), findings in build/fuzz/run/gifs/findings), for the PNG reader held
# against libspng (png_differential_fuzz, fuzz/png_regression and seeds of its own,
# FUZZ_PNG_SECONDS (30), findings in build/fuzz/run/png/findings) and for the C API (capi_fuzz, fuzz/capi_regression
# and the seeds, FUZZ_CAPI_SECONDS (30), findings in build/fuzz/run/capi/findings).
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/dependencies.sh

ensure_packages "${build_packages[@]}" "${fuzz_packages[@]}" "${encoder_packages[@]}" || exit 1

dir=build/fuzz
# Under CI a warning is an error.
warnings_as_errors=OFF
[ "${CI:-}" = true ] && warnings_as_errors=ON
CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -DSPRITEGIF_FUZZ=ON -DSPRITEGIF_TESTS=OFF \
    -DCMAKE_COMPILE_WARNING_AS_ERROR="$warnings_as_errors" >/dev/null
cmake --build "$dir" --target sprite_fuzz sprite_fuzz_seeds image_fuzz gif_reader_fuzz png_differential_fuzz \
    png_differential_seeds capi_fuzz

run=$dir/run
rm -rf "$run"
mkdir -p "$run/seeds" "$run/corpus" "$run/findings"
"$dir/fuzz/sprite_fuzz_seeds" "$run/seeds"
# ASan holds freed memory back, 256 MiB of it by default, to catch a later use: with that, a
# worker that has read many large pictures came near the RSS limit below (440-540 MB in the GIF
# reader's target) with 24 MB live. A quarter of it still catches a use soon after the free.
export ASAN_OPTIONS="quarantine_size_mb=64${ASAN_OPTIONS:+:$ASAN_OPTIONS}"
limits=(-timeout=10 -rss_limit_mb=512 -close_fd_mask=2)

echo "== replaying fuzz/regression and the seeds"
"$dir/fuzz/sprite_fuzz" "${limits[@]}" fuzz/regression/* "$run/seeds"/*

seconds=${FUZZ_SECONDS:-120}
echo "== fuzzing for $seconds s"
"$dir/fuzz/sprite_fuzz" "${limits[@]}" -fork="${FUZZ_WORKERS:-4}" -max_total_time="$seconds" \
    -ignore_crashes=0 -ignore_timeouts=0 -ignore_ooms=0 -artifact_prefix="$run/findings/" \
    "$run/corpus" fuzz/regression "$run/seeds"

# The encoder's image input: its regression corpus (fuzz/image_regression: a few images of each
# kind and every input that ever failed), then FUZZ_IMAGE_SECONDS (60) of fuzzing.
images=$run/images
mkdir -p "$images/corpus" "$images/findings"
echo "== replaying fuzz/image_regression"
"$dir/fuzz/image_fuzz" "${limits[@]}" fuzz/image_regression/*
image_seconds=${FUZZ_IMAGE_SECONDS:-60}
echo "== fuzzing the image input for $image_seconds s"
"$dir/fuzz/image_fuzz" "${limits[@]}" -fork="${FUZZ_WORKERS:-4}" -max_total_time="$image_seconds" \
    -ignore_crashes=0 -ignore_timeouts=0 -ignore_ooms=0 -artifact_prefix="$images/findings/" \
    "$images/corpus" fuzz/image_regression

# The core's GIF reader, each input read by giflib too: its regression corpus (fuzz/gif_regression:
# GIFs of every code size, interlaced, full tables without a clear, and every input that ever
# read otherwise) and the image corpus's GIFs, then FUZZ_GIF_SECONDS (30) of fuzzing.
gifs=$run/gifs
mkdir -p "$gifs/corpus" "$gifs/findings"
echo "== replaying fuzz/gif_regression against giflib"
"$dir/fuzz/gif_reader_fuzz" "${limits[@]}" fuzz/gif_regression/* fuzz/image_regression/gif-*
gif_seconds=${FUZZ_GIF_SECONDS:-30}
echo "== fuzzing the GIF reader against giflib for $gif_seconds s"
"$dir/fuzz/gif_reader_fuzz" "${limits[@]}" -fork="${FUZZ_WORKERS:-4}" -max_total_time="$gif_seconds" \
    -ignore_crashes=0 -ignore_timeouts=0 -ignore_ooms=0 -artifact_prefix="$gifs/findings/" \
    "$gifs/corpus" fuzz/gif_regression fuzz/image_regression

# The encoder's PNG reader against libspng: its regression corpus (fuzz/png_regression: every
# input on which the two ever differed) and the seeds (a PNG of every kind), then
# FUZZ_PNG_SECONDS (30) of fuzzing.
png=$run/png
mkdir -p "$png/corpus" "$png/findings" "$png/seeds"
"$dir/fuzz/png_differential_seeds" "$png/seeds"
echo "== replaying fuzz/png_regression and the PNG seeds against libspng"
"$dir/fuzz/png_differential_fuzz" "${limits[@]}" fuzz/png_regression/* "$png/seeds"/*
png_seconds=${FUZZ_PNG_SECONDS:-30}
echo "== fuzzing the PNG reader against libspng for $png_seconds s"
"$dir/fuzz/png_differential_fuzz" "${limits[@]}" -fork="${FUZZ_WORKERS:-4}" -max_total_time="$png_seconds" \
    -dict=fuzz/png.dict -ignore_crashes=0 -ignore_timeouts=0 -ignore_ooms=0 -artifact_prefix="$png/findings/" \
    "$png/corpus" fuzz/png_regression "$png/seeds"

# The C API: decode, encode what was decoded, decode that again. Its regression corpus
# (fuzz/capi_regression) and the seeds, then FUZZ_CAPI_SECONDS (30) of fuzzing.
capi=$run/capi
mkdir -p "$capi/corpus" "$capi/findings"
echo "== replaying fuzz/capi_regression and the seeds through the C API"
"$dir/fuzz/capi_fuzz" "${limits[@]}" fuzz/capi_regression/* "$run/seeds"/*
capi_seconds=${FUZZ_CAPI_SECONDS:-30}
echo "== fuzzing the C API for $capi_seconds s"
"$dir/fuzz/capi_fuzz" "${limits[@]}" -fork="${FUZZ_WORKERS:-4}" -max_total_time="$capi_seconds" \
    -ignore_crashes=0 -ignore_timeouts=0 -ignore_ooms=0 -artifact_prefix="$capi/findings/" \
    "$capi/corpus" fuzz/capi_regression "$run/seeds"
