#!/usr/bin/env bash
# Peak resident memory and time of spritegif-encode on inputs that claim much and hold little,
# on large streams of frames, on CL2 frames that are hard to plan and on PNGs (see
# make_encode_inputs.cpp).
#
#   bash bench/encode.sh [--baseline SPRITEGIF_ENCODE]
#
#   --baseline BIN   runs that binary on the same inputs too, each run under a limit of 8 GB of
#                    address space and 300 s, for a before/after table
#
# It builds a release tree in build/bench first; GNU time (Debian: time) reads the peak memory.
set -euo pipefail
cd "$(dirname "$0")/.."
baseline=
while [ $# -gt 0 ]; do
    case $1 in
        --baseline) baseline=$(realpath "$2"); shift ;;
        *) echo "usage: $0 [--baseline SPRITEGIF_ENCODE]" >&2; exit 2 ;;
    esac
    shift
done
build=build/bench
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSPRITEGIF_TESTS=OFF >/dev/null
cmake --build "$build" --target spritegif-encode make_encode_inputs >/dev/null
encoder=$(realpath "$build/spritegif-encode")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/bench/make_encode_inputs" "$work"

cases=(
    "cel pixels_1000.gif"
    "cel pixels_10000.gif"
    "cel check.gif"
    "cel tall.gif"
    "cel /dev/zero"
    "cel frames.ppm"
    "cel frames.pbm"
    "cl2 diagonal.pam"
    "cel rgba_*.png"
    "cel index_*.png"
)
printf '%-22s %-10s %12s %10s %10s %7s\n' input binary "peak RSS KB" seconds "CPU s" status
for entry in "${cases[@]}"; do
    # The input may be a pattern of several files, which the shell expands in the work folder.
    read -r type input <<<"$entry"
    for side in after ${baseline:+before}; do
        binary=$encoder
        [ "$side" = before ] && binary=$baseline
        status=0
        # shellcheck disable=SC2086  # $input: one file, or a pattern of several
        ( cd "$work" && ulimit -v 8000000 && /usr/bin/time -f '%M %e %U %S' -o "$work/time" \
            timeout 300 "$binary" "$type" encode.pal out $input >/dev/null 2>"$work/stderr" ) || status=$?
        # GNU time puts a line about the status before its own when the command fails.
        read -r rss seconds user system < <(tail -n 1 "$work/time") || { rss=?; seconds=?; }
        # User and system time together: a frame's buffers cost page faults as much as work.
        cpu=$(awk -v u="${user:-}" -v s="${system:-}" 'BEGIN { if (u == "") print "?"; else printf "%.2f", u + s }')
        printf '%-22s %-10s %12s %10s %10s %7s\n' "$input" "$side" "$rss" "$seconds" "$cpu" "$status"
        rm -f "$work/out"
    done
done
