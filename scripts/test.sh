#!/usr/bin/env bash
# Builds spritegif and spritegif-encode and runs the whole test suite twice: in a normal build and
# under AddressSanitizer and UndefinedBehaviorSanitizer. The round trips through the real ppmtogif
# and giftopnm need netpbm (and gifsicle for the animations); without them they are skipped,
# except under CI=true, where they fail. spritegif-encode and its tests need libspng-dev, the
# tests that read GIFs with giflib (the writer's files, and the encoder's GIF reader held against
# it) libgif-dev, the man page checks groff; under CI=true all of them must be there.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/dependencies.sh

ensure_packages "${build_packages[@]}" "${test_packages[@]}" || exit 1
if ! ensure_packages "${encoder_packages[@]}" "${gif_test_packages[@]}" "${merge_packages[@]}" "${manual_packages[@]}"; then
    [ "${CI:-}" = true ] && { echo "libgif-dev, libspng-dev, gifsicle and groff are required under CI"; exit 1; }
    echo "spritegif-encode, its round trips or the man page checks will be left out"
fi
if ! command -v ppmtogif >/dev/null || ! command -v giftopnm >/dev/null; then
    if ! ensure_packages "${converter_packages[@]}"; then
        [ "${CI:-}" = true ] && { echo "netpbm is required under CI"; exit 1; }
        echo "the round trips through netpbm will be skipped"
    fi
fi

jobs=$(nproc 2>/dev/null || echo 2)
# Under CI a warning is an error.
warnings_as_errors=OFF
[ "${CI:-}" = true ] && warnings_as_errors=ON
for variant in tests:RelWithDebInfo:OFF sanitize:Debug:ON; do
    IFS=: read -r name build_type sanitize <<<"$variant"
    dir=build/$name
    echo "== $name build"
    cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE="$build_type" -DSPRITEGIF_SANITIZE="$sanitize" \
        -DCMAKE_COMPILE_WARNING_AS_ERROR="$warnings_as_errors" >/dev/null
    cmake --build "$dir" -j "$jobs"
    ctest --test-dir "$dir" --output-on-failure --no-tests=error -j "$jobs"
    # ctest names the tests it skipped, not why: the first line of each one's skip message.
    awk '/^[0-9]+\/[0-9]+ Test: / { name = $3 }
         reason { print "  " name ": " $0; reason = 0 }
         /: Skipped$/ { if (!listed++) print "skipped in the " build " build:"; reason = 1 }' \
        build="$name" "$dir/Testing/Temporary/LastTest.log"
done
