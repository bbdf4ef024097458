#!/usr/bin/env bash
# Installs spritegif with its library into a scratch prefix and builds examples/decode_frames.c
# against the installed tree as a user would: with pkg-config (the shared library, then the
# static one) and with find_package (examples/CMakeLists.txt). Each build lists the frames of the
# bundled samples as `spritegif -l` does, and says a damaged file's failure with status 1.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/dependencies.sh

ensure_packages "${build_packages[@]}" "${library_packages[@]}" || exit 1

# Under CI a warning is an error.
warnings_as_errors=OFF
[ "${CI:-}" = true ] && warnings_as_errors=ON
build=build/library
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
prefix=$scratch/prefix

cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSPRITEGIF_TESTS=OFF \
    -DCMAKE_COMPILE_WARNING_AS_ERROR="$warnings_as_errors" >/dev/null
cmake --build "$build"
cmake --install "$build" --prefix "$prefix" >/dev/null
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$build/CMakeCache.txt")
for file in include/spritegif.h "$libdir/libspritegif.so.1" "$libdir/libspritegif.a" "$libdir/pkgconfig/spritegif.pc" \
    "$libdir/cmake/spritegif/spritegif-config.cmake" "$libdir/cmake/spritegif/spritegif-config-version.cmake"; do
    [ -e "$prefix/$file" ] || { echo "the installed tree lacks $file"; exit 1; }
done

samples=$scratch/samples
"$build/tools/make_samples" "$samples" >/dev/null
flags=(-std=c99 -Wall -Wextra -pedantic)
[ "$warnings_as_errors" = ON ] && flags+=(-Werror)
export PKG_CONFIG_PATH=$prefix/$libdir/pkgconfig
# shellcheck disable=SC2046  # pkg-config's words are separate arguments
cc "${flags[@]}" examples/decode_frames.c $(pkg-config --cflags --libs spritegif) -Wl,-rpath,"$prefix/$libdir" \
    -o "$scratch/pkg-config-shared"
# shellcheck disable=SC2046
cc "${flags[@]}" examples/decode_frames.c $(pkg-config --static --cflags spritegif) \
    "$prefix/$libdir/libspritegif.a" $(pkg-config --static --libs-only-l spritegif | sed 's/-lspritegif//') \
    -o "$scratch/pkg-config-static"
cmake -S examples -B "$scratch/find-package" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
    -DCMAKE_COMPILE_WARNING_AS_ERROR="$warnings_as_errors" >/dev/null
cmake --build "$scratch/find-package" >/dev/null
cp "$scratch/find-package/decode_frames" "$scratch/find-package-shared"

# The frames as spritegif -l lists them, in the example's words.
for sample in cel:bounce.cel cow:gems.cow cl2:flames.cl2; do
    type=${sample%%:*} file=${sample#*:}
    "$build/spritegif" -l "$type" "$samples/sample.pal" "$samples/$file" |
        sed -nE 's/^.*: (group ([0-9]+) )?frame ([0-9]+): length = [0-9]+, width = ([0-9]+), height = ([0-9]+)$/group \2 frame \3: \4 x \5/p' |
        sed -E 's/^group  /group 0 /' >"$scratch/$file.expected"
    for example in pkg-config-shared pkg-config-static find-package-shared; do
        "$scratch/$example" "$type" "$samples/$file" >"$scratch/$file.$example"
        cmp "$scratch/$file.expected" "$scratch/$file.$example" ||
            { echo "decode_frames ($example) lists $file otherwise than spritegif -l"; exit 1; }
        status=0
        "$scratch/$example" cel "$samples/$file" >/dev/null 2>"$scratch/damaged.err" || status=$?
        # Read as a cel file, a grouped file's header is a frame count of 0x5A5A5A5A whose frames
        # have no runs.
        if [ "$file" != bounce.cel ]; then
            [ "$status" -eq 1 ] && grep -qx "$samples/$file: group 0 frame 0: no segs" "$scratch/damaged.err" ||
                { echo "decode_frames ($example) on $file as cel: status $status:"; cat "$scratch/damaged.err"; exit 1; }
        fi
    done
done
echo "decode_frames built against the installed tree with pkg-config (shared, static) and find_package lists the samples as spritegif -l does"
