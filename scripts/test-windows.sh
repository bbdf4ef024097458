#!/usr/bin/env bash
# Cross-builds spritegif.exe and the test suite for 64-bit Windows with MinGW-w64 and runs the
# suite under wine, in a wine prefix of the build folder's own, without a display. Then converts
# the bundled samples with spritegif.exe under wine and with the native build, the recording
# converter standing in for ppmtogif on both, then with -i, -a, -f png and -a -f png (and -s) and no
# converter anywhere, and requires the same GIFs, PNGs, scripts and lines. Last, spritegif-encode.exe
# takes what spritegif.exe -a, -i, -s and -i -f png made of each sample back to the sample's bytes,
# as the native spritegif-encode does, and says of a damaged GIF and PNG the line that it says.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/dependencies.sh

ensure_packages "${build_packages[@]}" "${test_packages[@]}" "${windows_packages[@]}" || exit 1

jobs=$(nproc 2>/dev/null || echo 2)
# Under CI a warning is an error.
warnings_as_errors=OFF
[ "${CI:-}" = true ] && warnings_as_errors=ON
windows=build/windows
native=build/tests
WINEPREFIX=$(pwd)/$windows/wineprefix
export WINEPREFIX WINEDEBUG=-all
unset DISPLAY WAYLAND_DISPLAY
wine=/usr/lib/wine/wine64

echo "== windows build"
cmake -S . -B "$windows" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake \
    -DSPRITEGIF_GOOGLETEST_SOURCE=/usr/src/googletest -DCMAKE_COMPILE_WARNING_AS_ERROR="$warnings_as_errors" >/dev/null
# The prefix is made once, before test discovery runs the test program under wine.
[ -d "$WINEPREFIX" ] || timeout 600 "$wine" wineboot --init
timeout 1200 cmake --build "$windows"
# Now and then wine fails to start a program at all under a heavy parallel load (no output, in
# a hundredth of a second): a test that starts programs gets two more tries, so only a failure
# that repeats counts. The tests that start none (label in_process) run once.
ctest_windows=(ctest --test-dir "$windows" --output-on-failure --no-tests=error --timeout 300 -j "$jobs")
timeout 300 "${ctest_windows[@]}" -L in_process
timeout 1800 "${ctest_windows[@]}" -LE in_process --repeat until-pass:3

echo "== samples: windows and native"
# From here on every message goes with the step's output, where CI's log shows it.
exec 2>&1
cmake -S . -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_COMPILE_WARNING_AS_ERROR="$warnings_as_errors" >/dev/null
cmake --build "$native" --target spritegif spritegif-encode make_samples recording_converter
samples=$(pwd)/$windows/samples
rm -rf "$samples"
"$native/tools/make_samples" "$samples/native" >/dev/null
cp -r "$samples/native" "$samples/windows"
# wine takes PATH from its prefix; WINEPATH puts the converter's directory before it.
converter_dir=$(pwd)/$windows/tests/recording_converter
native_converter_dir=$(pwd)/$native/tests/recording_converter
windows_program=$(pwd)/$windows/spritegif.exe
native_program=$(pwd)/$native/spritegif
# convert DIRECTORY LINES COMMAND...: converts a sample in DIRECTORY, its report lines into LINES;
# on failure shows them, as they hold the program's message.
convert() {
    local directory=$1 lines=$2
    shift 2
    local status=0
    (cd "$directory" && "$@" 2>"$lines") || status=$?
    [ "$status" -eq 0 ] && return 0
    echo "$(basename "$lines" .lines) failed (exit $status):"
    cat "$lines"
    return 1
}
for sample in cel:bounce.cel cow:gems.cow cl2:flames.cl2; do
    type=${sample%%:*} image=${sample#*:}
    convert "$samples/native" "$samples/native.$type.lines" \
        env PATH="$native_converter_dir:$PATH" "$native_program" "$type" sample.pal "$image"
    # Wine now and then fails to start a program, as in the suite above: a conversion gets two
    # more tries, so only a failure that repeats counts. Each try makes the same files afresh.
    for try in 1 2 3; do
        convert "$samples/windows" "$samples/windows.$type.lines" \
            env WINEPATH="Z:${converter_dir//\//\\}" timeout 300 "$wine" "$windows_program" "$type" sample.pal "$image" &&
            break
        [ "$try" -lt 3 ] || exit 1
    done
    cmp "$samples/native.$type.lines" "$samples/windows.$type.lines"
done
diff -r "$samples/native" "$samples/windows"
gifs=("$samples/windows"/*.gif)
echo "spritegif.exe made the same ${#gifs[@]} GIFs, scripts and report lines"

# The GIFs and PNGs written in process: nothing on PATH but the system's own directories.
for mode in -i -a "-f png" "-a -f png"; do
    read -r -a mode_words <<<"$mode"
    native_dir=$samples/native${mode// /} windows_dir=$samples/windows${mode// /}
    "$native/tools/make_samples" "$native_dir" >/dev/null
    cp -r "$native_dir" "$windows_dir"
    for sample in cel:bounce.cel cow:gems.cow cl2:flames.cl2; do
        type=${sample%%:*} image=${sample#*:}
        convert "$native_dir" "$native_dir.$type.lines" env PATH=/usr/bin:/bin "$native_program" "${mode_words[@]}" "$type" sample.pal "$image"
        for try in 1 2 3; do
            convert "$windows_dir" "$windows_dir.$type.lines" \
                env -u WINEPATH timeout 300 "$wine" "$windows_program" "${mode_words[@]}" -j 4 "$type" sample.pal "$image" &&
                break
            [ "$try" -lt 3 ] || exit 1
        done
        cmp "$native_dir.$type.lines" "$windows_dir.$type.lines"
    done
    diff -r "$native_dir" "$windows_dir"
    shopt -s nullglob
    images=("$windows_dir"/*.gif "$windows_dir"/*.png)
    shopt -u nullglob
    echo "spritegif.exe $mode made the same ${#images[@]} images, scripts and report lines without a converter"
done

# Sprite sheets and their atlases, untrimmed and trimmed, the same on both.
for mode in -s "-s --trim --padding=0"; do
    read -r -a mode_words <<<"$mode"
    native_dir=$samples/native${mode// /} windows_dir=$samples/windows${mode// /}
    "$native/tools/make_samples" "$native_dir" >/dev/null
    cp -r "$native_dir" "$windows_dir"
    for sample in cel:bounce.cel cow:gems.cow cl2:flames.cl2; do
        type=${sample%%:*} image=${sample#*:}
        convert "$native_dir" "$native_dir.$type.lines" env PATH=/usr/bin:/bin "$native_program" "${mode_words[@]}" "$type" sample.pal "$image"
        for try in 1 2 3; do
            convert "$windows_dir" "$windows_dir.$type.lines" \
                env -u WINEPATH timeout 300 "$wine" "$windows_program" "${mode_words[@]}" "$type" sample.pal "$image" &&
                break
            [ "$try" -lt 3 ] || exit 1
        done
        cmp "$native_dir.$type.lines" "$windows_dir.$type.lines"
    done
    diff -r "$native_dir" "$windows_dir"
    echo "spritegif.exe $mode made the same sheets, atlases and report lines"
done

# The way back: what spritegif.exe wrote of each sample, encoded by spritegif-encode.exe under wine
# and by the native spritegif-encode, must give the sample's own bytes on both.
windows_encoder=$(pwd)/$windows/spritegif-encode.exe
native_encoder=$(pwd)/$native/spritegif-encode
# images_of STEM EXTENSION FRAMES: the arguments that give the outputs of one sample back in
# their groups: with FRAMES (-i) each group's frame files, otherwise (-a) each group's animation,
# groups parted by -g. A cel file's outputs have no group number.
images_of() {
    local stem=$1 extension=$2 frames=$3 group first=1
    local pattern=${stem}_???.$extension
    [ "$frames" = yes ] && pattern=${stem}_???_000.$extension
    shopt -s nullglob
    local groups=($pattern)
    shopt -u nullglob
    if [ ${#groups[@]} -eq 0 ]; then
        if [ "$frames" = yes ]; then printf '%s\n' "${stem}"_???."$extension"; else echo "$stem.$extension"; fi
        return
    fi
    for group in "${groups[@]}"; do
        group=${group:0:${#stem}+4}
        [ "$first" = 1 ] || echo -g
        first=0
        if [ "$frames" = yes ]; then printf '%s\n' "$group"_???."$extension"; else echo "$group.$extension"; fi
    done
}
for mode in -a -i -s "-i -f png"; do
    read -r -a mode_words <<<"$mode"
    dir=$samples/encode${mode// /}
    "$native/tools/make_samples" "$dir" >/dev/null
    for sample in cel:bounce.cel cow:gems.cow cl2:flames.cl2; do
        type=${sample%%:*} image=${sample#*:} stem=${sample#*:}
        stem=${stem%.*}
        for try in 1 2 3; do
            convert "$dir" "$dir.$type.lines" env -u WINEPATH timeout 300 "$wine" "$windows_program" "${mode_words[@]}" \
                "$type" sample.pal "$image" && break
            [ "$try" -lt 3 ] || exit 1
        done
        case $mode in
        -a) mapfile -t images < <(cd "$dir" && images_of "$stem" gif no) ;;
        -i) mapfile -t images < <(cd "$dir" && images_of "$stem" gif yes) ;;
        -s) images=("$stem.json") ;;
        *) mapfile -t images < <(cd "$dir" && images_of "$stem" png yes) ;;
        esac
        convert "$dir" "$dir.$type.native-encode" "$native_encoder" "$type" sample.pal "native.$image" "${images[@]}"
        for try in 1 2 3; do
            convert "$dir" "$dir.$type.windows-encode" timeout 300 "$wine" "$windows_encoder" "$type" sample.pal \
                "windows.$image" "${images[@]}" && break
            [ "$try" -lt 3 ] || exit 1
        done
        cmp "$dir/$image" "$dir/native.$image"
        cmp "$dir/$image" "$dir/windows.$image"
        cmp "$dir.$type.native-encode" "$dir.$type.windows-encode"
    done
    echo "spritegif-encode.exe took spritegif.exe $mode's outputs of every sample back to its bytes, as the native one does"
done

# A damaged GIF (cut in its image data) and a damaged PNG (a changed byte in its header's CRC):
# the same one line and status on both.
damaged=$samples/damaged
mkdir -p "$damaged"
cp "$samples/encode-a/sample.pal" "$damaged"
head -c 300 "$samples/encode-a/bounce.gif" >"$damaged/cut.gif"
cp "$samples/encode-s/bounce.png" "$damaged/changed.png"
printf '\x00' | dd of="$damaged/changed.png" bs=1 seek=30 conv=notrunc status=none
for image in cut.gif changed.png; do
    native_status=0 windows_status=0
    (cd "$damaged" && "$native_encoder" cel sample.pal out.cel "$image" 2>"native.$image.line") || native_status=$?
    (cd "$damaged" && timeout 300 "$wine" "$windows_encoder" cel sample.pal out.cel "$image" 2>"windows.$image.line") ||
        windows_status=$?
    [ "$native_status" -eq 1 ] && [ "$windows_status" -eq 1 ] ||
        { echo "$image: status $native_status native, $windows_status under wine"; exit 1; }
    cmp "$damaged/native.$image.line" "$damaged/windows.$image.line"
    [ "$(wc -l <"$damaged/windows.$image.line")" -eq 1 ] || { echo "$image: not one line:"; cat "$damaged/windows.$image.line"; exit 1; }
    [ ! -e "$damaged/out.cel" ] || { echo "$image: out.cel was written"; exit 1; }
    echo "spritegif-encode.exe says of $image what the native one says: $(cat "$damaged/windows.$image.line")"
done
