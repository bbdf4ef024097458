#!/usr/bin/env bash
# Makes the packages a user installs, with cpack, and tries each as a user would meet it: the
# Debian package of spritegif and spritegif-encode with their man pages and the shared library,
# and libspritegif-dev, whose contents are listed and which are extracted into a scratch folder,
# where the programs convert a bundled sample and encode it back and the library's example is
# built against the extracted tree with pkg-config; and the ZIP of spritegif.exe and
# spritegif-encode.exe with its README and the DLL with its import library and header, from the
# MinGW-w64 build, whose programs make a sample's animation and encode it back under wine, as the
# example built against the ZIP's DLL lists the sample's frames. The packages end up in
# build/packages.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/dependencies.sh

ensure_packages "${build_packages[@]}" "${encoder_packages[@]}" "${package_packages[@]}" \
    "${windows_packages[@]}" "${library_packages[@]}" || exit 1
command -v ppmtogif >/dev/null || ensure_packages "${converter_packages[@]}" || exit 1

# Under CI a warning is an error.
warnings_as_errors=OFF
[ "${CI:-}" = true ] && warnings_as_errors=ON
native=build/package
windows=build/package-windows
packages=$(pwd)/build/packages
rm -rf "$packages"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

echo "== Debian package"
cmake -S . -B "$native" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSPRITEGIF_TESTS=OFF \
    -DCMAKE_COMPILE_WARNING_AS_ERROR="$warnings_as_errors" >/dev/null
cmake --build "$native"
cpack --config "$native/CPackConfig.cmake" -B "$packages" >/dev/null
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$native/CMakeCache.txt")
deb=$packages/spritegif_${version}_$(dpkg --print-architecture).deb
contents=$(dpkg-deb --contents "$deb")
libdir=$(sed -n 's/^CMAKE_INSTALL_LIBDIR:PATH=//p' "$native/CMakeCache.txt")
# has_files DEB FILE...: the package holds each /usr/FILE (a file or a link).
has_files() {
    local package=$1 contents file
    shift
    contents=$(dpkg-deb --contents "$package")
    for file in "$@"; do
        grep -qE " \./usr/$file( -> .*)?\$" <<<"$contents" || { echo "$package lacks /usr/$file:"; echo "$contents"; return 1; }
    done
}
has_files "$deb" bin/spritegif bin/spritegif-encode share/man/man1/spritegif.1 share/man/man1/spritegif-encode.1 \
    "$libdir/libspritegif.so.1" "$libdir/libspritegif.so.$version"
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || { echo "$deb is not of version $version"; exit 1; }
# dpkg-shlibdeps found the libraries that the programs link: zlib, which writes and reads PNGs.
dpkg-deb -f "$deb" Depends | grep -q 'zlib1g' || { echo "$deb depends on no zlib:"; dpkg-deb -f "$deb" Depends; exit 1; }
dpkg-deb --ctrl-tarfile "$deb" | tar -xOf - ./shlibs | grep -qx "libspritegif 1 spritegif (= $version)" ||
    { echo "$deb has no shlibs line for libspritegif.so.1"; exit 1; }
dev_deb=$packages/libspritegif-dev_${version}_$(dpkg --print-architecture).deb
has_files "$dev_deb" include/spritegif.h "$libdir/libspritegif.a" "$libdir/libspritegif.so" \
    "$libdir/pkgconfig/spritegif.pc" "$libdir/cmake/spritegif/spritegif-config.cmake" \
    "$libdir/cmake/spritegif/spritegif-config-version.cmake" "$libdir/cmake/spritegif/spritegif-targets.cmake"
[ "$(dpkg-deb -f "$dev_deb" Depends)" = "spritegif (= $version)" ] ||
    { echo "$dev_deb does not depend on spritegif $version:"; dpkg-deb -f "$dev_deb" Depends; exit 1; }

root=$scratch/root
dpkg-deb -x "$deb" "$root"
dpkg-deb -x "$dev_deb" "$root"
for program in spritegif spritegif-encode; do
    [ "$("$root/usr/bin/$program" --version)" = "$program $version" ] ||
        { echo "the packaged $program does not print its version $version"; exit 1; }
done
samples=$scratch/samples
"$native/tools/make_samples" "$samples" >/dev/null
# The frames through the real ppmtogif, and back into a sprite file that must equal the sample.
(
    cd "$samples"
    "$root/usr/bin/spritegif" cel sample.pal bounce.cel 2>bounce.lines ||
        { echo "the packaged spritegif failed:"; cat bounce.lines; exit 1; }
    "$root/usr/bin/spritegif-encode" cel sample.pal bounce.again.cel bounce_*.gif
    cmp bounce.cel bounce.again.cel
    # The animation that the .exe from the ZIP must make alike, with no converter at all.
    mkdir animated
    "$root/usr/bin/spritegif" -a -o animated cel sample.pal bounce.cel 2>/dev/null
)
echo "$(basename "$deb"): both programs and their man pages; the packaged ones convert a sample and back"
# The example against the extracted tree, which spritegif.pc finds from its own place.
# shellcheck disable=SC2046  # pkg-config's words are separate arguments
cc -std=c99 examples/decode_frames.c $(PKG_CONFIG_PATH=$root/usr/$libdir/pkgconfig pkg-config --cflags --libs spritegif) \
    -o "$scratch/decode_frames"
LD_LIBRARY_PATH=$root/usr/$libdir "$scratch/decode_frames" cel "$samples/bounce.cel" >"$scratch/frames.native"
[ "$(grep -c '^group 0 frame [0-5]: 24 x 20$' "$scratch/frames.native")" -eq 6 ] ||
    { echo "the example built against $(basename "$dev_deb") lists bounce.cel wrong:"; cat "$scratch/frames.native"; exit 1; }
echo "$(basename "$dev_deb"): header, static library, spritegif.pc and CMake package; the example builds against it"

echo "== Windows ZIP"
cmake -S . -B "$windows" -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCMAKE_BUILD_TYPE=Release \
    -DSPRITEGIF_TESTS=OFF -DCMAKE_COMPILE_WARNING_AS_ERROR="$warnings_as_errors" >/dev/null
timeout 1200 cmake --build "$windows"
cpack --config "$windows/CPackConfig.cmake" -B "$packages" >/dev/null
zip=$packages/spritegif-$version-win64.zip
unpacked=$scratch/zip
mkdir "$unpacked"
(cd "$unpacked" && cmake -E tar xf "$zip")
folder=$unpacked/spritegif-$version-win64
for file in README.txt spritegif.exe spritegif-encode.exe libspritegif.dll lib/libspritegif.dll.a include/spritegif.h; do
    [ -f "$folder/$file" ] || { echo "$zip holds no $file"; exit 1; }
done
# The DLL needs no DLL of the compiler's beside it.
imports=$(x86_64-w64-mingw32-objdump -p "$folder/libspritegif.dll" | sed -n 's/^\s*DLL Name: //p')
grep -qviE '^(kernel32|msvcrt)\.dll$' <<<"$imports" && { echo "libspritegif.dll imports more than the system's DLLs:"; echo "$imports"; exit 1; }
# The example, built against the ZIP's header and import library, beside the DLL.
x86_64-w64-mingw32-gcc-posix -std=c99 examples/decode_frames.c -I"$folder/include" -L"$folder/lib" -lspritegif \
    -o "$folder/decode_frames.exe"

WINEPREFIX=$(pwd)/$windows/wineprefix
export WINEPREFIX WINEDEBUG=-all
unset DISPLAY WAYLAND_DISPLAY
wine=/usr/lib/wine/wine64
# Making the prefix, wine says so and that it found no 32-bit half, which nothing here needs: its
# lines are shown when it fails alone.
if [ ! -d "$WINEPREFIX" ]; then
    timeout 600 "$wine" wineboot --init >"$scratch/wineboot.log" 2>&1 ||
        { echo "wineboot failed:"; cat "$scratch/wineboot.log"; exit 1; }
fi
# check_windows_program EXE: what the .exe from the ZIP must do under wine, where no ppmtogif.exe
# exists: print its version, give its usage line (naming it by its base name) with status 1 when
# given no arguments, and with -a make the bounce sample's animation byte for byte as the
# packaged native program does, which the ZIP's spritegif-encode.exe (after its version) encodes
# back to the sample's bytes; and the example beside the DLL must list the sample's frames as the
# native one does. What they printed is left in $scratch/windows.out and .err.
check_windows_program() {
    local exe=$1 encoder=$folder/spritegif-encode.exe status=0 converted=$scratch/windows
    timeout 300 "$wine" "$exe" --version >"$scratch/windows.out" 2>"$scratch/windows.err" || return 1
    [ "$(cat "$scratch/windows.out")" = "spritegif $version" ] || return 1
    timeout 300 "$wine" "$exe" >"$scratch/windows.out" 2>"$scratch/windows.err" || status=$?
    [ "$status" -eq 1 ] && grep -qx 'usage: spritegif cel|cow|cl2 palette image' "$scratch/windows.err" || return 1
    rm -rf "$converted" && mkdir "$converted" && cp "$samples/bounce.cel" "$samples/sample.pal" "$converted"
    (cd "$converted" && timeout 300 "$wine" "$exe" -a cel sample.pal bounce.cel >"$scratch/windows.out" 2>"$scratch/windows.err") ||
        return 1
    cmp "$converted/bounce.gif" "$samples/animated/bounce.gif" >>"$scratch/windows.err" || return 1
    timeout 300 "$wine" "$encoder" --version >"$scratch/windows.out" 2>"$scratch/windows.err" || return 1
    [ "$(cat "$scratch/windows.out")" = "spritegif-encode $version" ] || return 1
    (cd "$converted" && timeout 300 "$wine" "$encoder" cel sample.pal bounce.again.cel bounce.gif \
        >"$scratch/windows.out" 2>"$scratch/windows.err") || return 1
    cmp "$converted/bounce.again.cel" "$samples/bounce.cel" >>"$scratch/windows.err" || return 1
    timeout 300 "$wine" "$folder/decode_frames.exe" cel "$converted/bounce.cel" >"$scratch/windows.out" 2>"$scratch/windows.err" ||
        return 1
    tr -d '\r' <"$scratch/windows.out" | cmp - "$scratch/frames.native" >>"$scratch/windows.err"
}
# Wine now and then fails to start a program, as in the Windows suite: two more tries.
for try in 1 2 3; do
    check_windows_program "$folder/spritegif.exe" && break
    [ "$try" -lt 3 ] || { echo "spritegif.exe from $zip failed under wine:"; cat "$scratch"/windows.*; exit 1; }
done
echo "$(basename "$zip"): spritegif.exe, spritegif-encode.exe, README.txt, libspritegif.dll, lib/ and include/; under wine spritegif.exe animates a sample as the native program does, spritegif-encode.exe takes the animation back to the sample's bytes, and the example lists its frames through the DLL"
