#!/usr/bin/env bash
# The analysis of camera-like 12-megapixel JPEGs next to its decode floor, on
# one core: CPU time of `pelloquintar-cli analyze` (file to analysis record)
# and of `vipsthumbnail -s 512` (decode, shrink and a small JPEG out) over the
# same photos, each run REPEAT times in turn, medians and their ratio. Each
# tool also runs on the first photo alone: what a photo costs beyond the
# process's start (loading libraries, the face models), which the
# application pays once a session, is the difference over the other photos.
#
#   bench/analyze/run.sh [COUNT] [REPEAT]        (default 50 photos, 5 runs)
#
# Environment: PQ_CLI (default build/tools/cli/pelloquintar-cli),
# PQ_CAMERA_PHOTOS (default build/bench/analyze/camera_photos), PQ_BENCH_CACHE
# (where the photos are kept, default ~/.cache/pelloquintar-bench/camera-COUNT),
# CORE (the core both run on, default the last one), VIPS_CONCURRENCY (libvips
# worker threads, default 1).
# Needs the vips command-line tools (apt-get install libvips-tools); the
# photos come from the wallpaper packages when installed (see
# tools/calibrate/README.md), synthesised pictures otherwise.
set -euo pipefail

count=${1:-50}
repeat=${2:-5}
root=$(cd "$(dirname "$0")/../.." && pwd)
cli=${PQ_CLI:-$root/build/tools/cli/pelloquintar-cli}
maker=${PQ_CAMERA_PHOTOS:-$root/build/bench/analyze/camera_photos}
cache=${PQ_BENCH_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/pelloquintar-bench/camera-$count}
core=${CORE:-$(($(nproc) - 1))}
# libvips starts a worker thread per core; pinned to one core they only wait
# on each other, and the more cores the machine has, the more CPU that burns
# (on 8 cores, vipsthumbnail took 102 ms of CPU a photo against 67 with one
# worker). One worker for both sides keeps the floor the decode's own.
export VIPS_CONCURRENCY=${VIPS_CONCURRENCY:-1}

command -v vipsthumbnail >/dev/null || { echo "needs vipsthumbnail (apt-get install libvips-tools)" >&2; exit 2; }
[ -x "$cli" ] || { echo "no pelloquintar-cli at $cli (build it, or set PQ_CLI)" >&2; exit 2; }

if [ ! -f "$cache/.complete" ]; then
    [ -x "$maker" ] || { echo "no camera_photos at $maker (build it, or set PQ_CAMERA_PHOTOS)" >&2; exit 2; }
    rm -rf "$cache"
    "$maker" "$cache" "$count"
    touch "$cache/.complete"
fi
mapfile -t photos < <(find "$cache" -name '*.jpg' | sort)
cat "${photos[@]}" >/dev/null # warm page cache for both

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# CPU seconds (user + system) of one command pinned to the core.
cpu_seconds() {
    local TIMEFORMAT='%U %S'
    local t
    t=$( { time taskset -c "$core" "$@" >/dev/null 2>"$scratch/stderr"; } 2>&1 )
    echo "$t" | awk '{ printf "%.3f\n", $1 + $2 }'
}
median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

: >"$scratch/analyze" >"$scratch/thumb" >"$scratch/analyze1" >"$scratch/thumb1"
for ((r = 0; r < repeat; r++)); do
    cpu_seconds "$cli" analyze "${photos[@]}" >>"$scratch/analyze"
    rm -rf "$scratch/thumbs" && mkdir "$scratch/thumbs"
    cpu_seconds vipsthumbnail -s 512 -o "$scratch/thumbs/%s.jpg" "${photos[@]}" >>"$scratch/thumb"
    cpu_seconds "$cli" analyze "${photos[0]}" >>"$scratch/analyze1"
    cpu_seconds vipsthumbnail -s 512 -o "$scratch/thumbs/%s.jpg" "${photos[0]}" >>"$scratch/thumb1"
done

analyze=$(median <"$scratch/analyze")
thumb=$(median <"$scratch/thumb")
analyze1=$(median <"$scratch/analyze1")
thumb1=$(median <"$scratch/thumb1")
n=${#photos[@]}
printf 'photos: %d on core %d, %d runs each (CPU seconds: analyze %s; vipsthumbnail %s)\n' "$n" "$core" "$repeat" \
    "$(tr '\n' ' ' <"$scratch/analyze")" "$(tr '\n' ' ' <"$scratch/thumb")"
printf 'pelloquintar-cli analyze:  %.1f ms of CPU a photo (median)\n' "$(echo "$analyze * 1000 / $n" | bc -l)"
printf 'vipsthumbnail -s 512:      %.1f ms of CPU a photo (median)\n' "$(echo "$thumb * 1000 / $n" | bc -l)"
printf 'analyze costs %.2fx the decode floor\n' "$(echo "$analyze / $thumb" | bc -l)"
if ((n > 1)); then
    printf 'one photo alone: analyze %s s, vipsthumbnail %s s of CPU (median)\n' "$analyze1" "$thumb1"
    printf 'a photo beyond the start: analyze %.1f ms, vipsthumbnail %.1f ms of CPU: %.2fx\n' \
        "$(echo "($analyze - $analyze1) * 1000 / ($n - 1)" | bc -l)" "$(echo "($thumb - $thumb1) * 1000 / ($n - 1)" | bc -l)" \
        "$(echo "($analyze - $analyze1) / ($thumb - $thumb1)" | bc -l)"
fi
