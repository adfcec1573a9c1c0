#!/usr/bin/env bash
# Headless scan of generated 12-megapixel JPEGs on all cores, next to
# `vipsthumbnail -s 512` over the same files with as many processes.
#
#   bench/scan/run.sh [COUNT] [--generate-only]   (default 1000 photos)
#
# Environment: PQ_CLI (the built pelloquintar-cli, default build/tools/cli/
# pelloquintar-cli), PQ_BENCH_CACHE (where the JPEGs are kept between runs,
# default ~/.cache/pelloquintar-bench/scan-COUNT), JOBS (default nproc; GEN_JOBS for the generation).
# Needs the vips command-line tools (apt-get install libvips-tools).
set -euo pipefail

count=${1:-1000}
root=$(cd "$(dirname "$0")/../.." && pwd)
cli=${PQ_CLI:-$root/build/tools/cli/pelloquintar-cli}
cache=${PQ_BENCH_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/pelloquintar-bench/scan-$count}
jobs=${JOBS:-$(nproc)}
gen_jobs=${GEN_JOBS:-$jobs}

for tool in vips vipsthumbnail; do
    command -v "$tool" >/dev/null || { echo "needs $tool (apt-get install libvips-tools)" >&2; exit 2; }
done
[ "${2:-}" = --generate-only ] || [ -x "$cli" ] || { echo "no pelloquintar-cli at $cli (build it, or set PQ_CLI)" >&2; exit 2; }

# One scene: broad light areas plus fine texture, tinted per scene, a little
# larger than 4000x3000 so that burst frames can be shifted crops of it.
# Scenes take turns giving 1 to 5 frames; frames of a burst are a second
# apart, scenes ten minutes apart, so bursts stack and scenes do not.
make_scene() {
    local scene=$1 frames=$2 first=$3 cache=$4
    local work
    work=$(mktemp -d -p "$(if [ -d /dev/shm ]; then echo /dev/shm; else echo "${TMPDIR:-/tmp}"; fi)")
    local w=4060 h=3040
    vips gaussnoise "$work/coarse.v" 204 152 --sigma 60 --mean 128 --seed "$scene"
    vips resize "$work/coarse.v" "$work/light.v" 20 --kernel cubic
    vips gaussnoise "$work/fine.v" $w $h --sigma 8 --mean 0 --seed $((scene + 100000))
    vips add "$work/light.v" "$work/fine.v" "$work/grey.v"
    vips linear "$work/grey.v" "$work/g.v" "$(echo "0.6 + ($scene % 5) / 10" | bc -l)" 20
    vips linear "$work/grey.v" "$work/b.v" "$(echo "1.1 - ($scene % 7) / 10" | bc -l)" 10
    vips bandjoin "$work/grey.v $work/g.v $work/b.v" "$work/rgb.v"
    vips cast "$work/rgb.v" "$work/u8.v" uchar
    vips copy "$work/u8.v" "$work/srgb.v" --interpretation srgb
    local base=$((1719835200 + scene * 600))
    for ((f = 0; f < frames; f++)); do
        local out
        out=$(printf '%s/IMG_%05d.jpg' "$cache" $((first + f)))
        vips crop "$work/srgb.v" "$out[Q=90]" $((10 + 12 * f)) $((8 + 7 * f)) 4000 3000
        touch -d "@$((base + f))" "$out"
    done
    rm -rf "$work"
}
export -f make_scene

if [ ! -f "$cache/.complete" ]; then
    echo "generating $count JPEGs of 4000x3000 into $cache" >&2
    rm -rf "$cache"
    mkdir -p "$cache"
    scene=0 next=0
    plan=$(mktemp)
    while [ $next -lt "$count" ]; do
        frames=$((scene % 5 + 1))
        [ $((next + frames)) -gt "$count" ] && frames=$((count - next))
        echo "$scene $frames $next $cache" >>"$plan"
        next=$((next + frames))
        scene=$((scene + 1))
    done
    xargs -P "$gen_jobs" -L 1 bash -c 'make_scene "$@"' _ <"$plan"
    rm -f "$plan"
    touch "$cache/.complete"
fi
[ "${2:-}" = --generate-only ] && exit 0
files=$(find "$cache" -name '*.jpg' | wc -l)

now() { date +%s.%N; }

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/data" "$scratch/config" "$scratch/cache" "$scratch/thumbs"

# The cache folder is warm for both runs (the page cache holds the files
# after generation or the previous run); read them once more to be sure.
cat "$cache"/*.jpg >/dev/null

start=$(now)
XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config" XDG_CACHE_HOME="$scratch/cache" \
    "$cli" scan --folder "$cache" --continue >"$scratch/scan.jsonl"
scan_seconds=$(echo "$(now) - $start" | bc -l)
summary=$(tail -n 1 "$scratch/scan.jsonl")

start=$(now)
find "$cache" -name '*.jpg' -print0 | xargs -0 -P "$jobs" -n 16 vipsthumbnail -s 512 -o "$scratch/thumbs/%s.jpg"
thumb_seconds=$(echo "$(now) - $start" | bc -l)

printf 'photos: %d, processes: %d\n' "$files" "$jobs"
printf 'scan summary: %s\n' "$summary"
printf 'pelloquintar-cli scan --folder --continue: %.1f s, %.1f photos/s\n' "$scan_seconds" "$(echo "$files / $scan_seconds" | bc -l)"
printf 'vipsthumbnail -s 512 (xargs -P%d):         %.1f s, %.1f photos/s\n' "$jobs" "$thumb_seconds" "$(echo "$files / $thumb_seconds" | bc -l)"
printf 'scan takes %.2fx the time of vipsthumbnail\n' "$(echo "$scan_seconds / $thumb_seconds" | bc -l)"
