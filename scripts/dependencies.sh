# shellcheck shell=bash disable=SC2034
# Sourced by the run and test scripts: makes sure the Debian packages that the build and the
# conversion need are there, installing them when we are root, and otherwise saying in one line
# what to install. (The package lists at the end are read by those scripts, hence SC2034.)

# Packages from the arguments that are not installed.
missing_packages() {
    local package
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed' || printf '%s ' "$package"
    done
}

# ensure_packages PACKAGE... : installs what is missing as root; returns 1 when something is
# still missing or apt-get fails. Callers write `ensure_packages ... || exit 1`, which turns off
# errexit inside the function, so every step's status is checked here.
ensure_packages() {
    local missing
    missing=$(missing_packages "$@")
    [ -z "$missing" ] && return 0
    if [ "$(id -u)" -ne 0 ]; then
        echo "missing Debian packages: install them with: sudo apt-get install $missing"
        return 1
    fi
    echo "installing: $missing"
    # A failed update may still leave lists that hold the packages; the install says.
    apt-get update -qq || echo "apt-get update failed; installing from the lists there are"
    # shellcheck disable=SC2086  # one word per package
    if ! DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends $missing >/dev/null; then
        echo "apt-get install failed: $missing"
        return 1
    fi
}

# zlib compresses the PNGs; nlohmann-json (header only) reads and writes the sheets' atlases, for
# the Windows build too.
build_packages=(cmake ninja-build g++ zlib1g-dev nlohmann-json3-dev)
# Pillow reads the APNGs back.
test_packages=(libgtest-dev python3-pil)
converter_packages=(netpbm)
# The runtime with libFuzzer is only recommended by clang; giflib reads back the target's GIFs.
fuzz_packages=(clang libclang-rt-14-dev libgif-dev)
# The Windows build: the MinGW-w64 cross compiler (posix threads, which GoogleTest wants), zlib
# built for it, wine to run what it builds, and GoogleTest's source to build for the target.
windows_packages=(g++-mingw-w64-x86-64-posix libz-mingw-w64-dev wine wine64 googletest)
# giflib and libspng are the tests' judges of the GIFs and PNGs that spritegif writes and that
# spritegif-encode reads; the encoder itself needs neither.
encoder_packages=(libspng-dev)
gif_test_packages=(libgif-dev)
merge_packages=(gifsicle)
manual_packages=(groff)
# The in-process benchmarks (Google Benchmark), and GNU time, which bench/compare.sh reads the
# peak resident memory from.
bench_packages=(libbenchmark-dev)
compare_packages=(time)
# bench/callgrind.sh counts instructions with callgrind.
callgrind_packages=(valgrind)
# scripts/test-library.sh builds the library's example against the installed tree with pkg-config.
library_packages=(pkgconf)
# cpack's Debian package: dpkg-shlibdeps (dpkg-dev) computes its dependencies, and needs file.
package_packages=(dpkg-dev file)
# Everything that CI builds and runs.
ci_packages=("${build_packages[@]}" "${test_packages[@]}" "${converter_packages[@]}" "${fuzz_packages[@]}"
    "${windows_packages[@]}" "${encoder_packages[@]}" "${gif_test_packages[@]}" "${merge_packages[@]}" "${manual_packages[@]}"
    "${bench_packages[@]}" "${package_packages[@]}" "${library_packages[@]}")
