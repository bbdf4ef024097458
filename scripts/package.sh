#!/usr/bin/env bash
# Makes the packages a user installs, with cpack, and tries each as a user would meet it: the
# Debian package of spritegif and spritegif-encode with their man pages, whose contents are
# listed and which is extracted into a scratch folder, where its programs convert a bundled
# sample and encode it back; and the ZIP of spritegif.exe with its README, from the MinGW-w64
# build, whose .exe runs under wine. The packages end up in build/packages.
set -euo pipefail
cd "$(dirname "$0")/.."
source scripts/dependencies.sh

ensure_packages "${build_packages[@]}" "${encoder_packages[@]}" "${package_packages[@]}" \
    "${windows_packages[@]}" || exit 1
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
for file in bin/spritegif bin/spritegif-encode share/man/man1/spritegif.1 share/man/man1/spritegif-encode.1; do
    grep -q " \./usr/$file\$" <<<"$contents" || { echo "$deb lacks /usr/$file:"; echo "$contents"; exit 1; }
done
[ "$(dpkg-deb -f "$deb" Version)" = "$version" ] || { echo "$deb is not of version $version"; exit 1; }
# dpkg-shlibdeps found the libraries that the programs link.
dpkg-deb -f "$deb" Depends | grep -q 'libgif' || { echo "$deb depends on no giflib:"; dpkg-deb -f "$deb" Depends; exit 1; }

root=$scratch/root
dpkg-deb -x "$deb" "$root"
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
[ -f "$folder/README.txt" ] || { echo "$zip holds no README.txt"; exit 1; }

WINEPREFIX=$(pwd)/$windows/wineprefix
export WINEPREFIX WINEDEBUG=-all
unset DISPLAY WAYLAND_DISPLAY
wine=/usr/lib/wine/wine64
[ -d "$WINEPREFIX" ] || timeout 600 "$wine" wineboot --init
# check_windows_program EXE: what the .exe from the ZIP must do under wine, where no ppmtogif.exe
# exists: print its version, give its usage line with status 1 when given no arguments, and with
# -a make the bounce sample's animation byte for byte as the packaged native program does. What
# it printed is left in $scratch/windows.out and .err.
check_windows_program() {
    local exe=$1 status=0 converted=$scratch/windows
    timeout 300 "$wine" "$exe" --version >"$scratch/windows.out" 2>"$scratch/windows.err" || return 1
    [ "$(cat "$scratch/windows.out")" = "spritegif $version" ] || return 1
    timeout 300 "$wine" "$exe" >"$scratch/windows.out" 2>"$scratch/windows.err" || status=$?
    [ "$status" -eq 1 ] && grep -q '^usage: .*spritegif\.exe cel|cow|cl2 palette image$' "$scratch/windows.err" || return 1
    rm -rf "$converted" && mkdir "$converted" && cp "$samples/bounce.cel" "$samples/sample.pal" "$converted"
    (cd "$converted" && timeout 300 "$wine" "$exe" -a cel sample.pal bounce.cel >"$scratch/windows.out" 2>"$scratch/windows.err") ||
        return 1
    cmp "$converted/bounce.gif" "$samples/animated/bounce.gif" >>"$scratch/windows.err"
}
# Wine now and then fails to start a program, as in the Windows suite: two more tries.
for try in 1 2 3; do
    check_windows_program "$folder/spritegif.exe" && break
    [ "$try" -lt 3 ] || { echo "spritegif.exe from $zip failed under wine:"; cat "$scratch"/windows.*; exit 1; }
done
echo "$(basename "$zip"): spritegif.exe and README.txt; under wine the .exe animates a sample as the native program does"
