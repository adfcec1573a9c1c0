#!/usr/bin/env bash
# A commit with a large synced decisions file against one without: the
# same folder of generated bursts, `pelloquintar-cli commit --folder
# --reject-non-keepers --destination trash`, once with no synced folder and
# once with a synced "review-decisions.json" of ENTRIES decisions (made
# here; other machines' photos, none of this folder's). Each run starts from
# a fresh copy of the photos and fresh application files. Prints the wall
# time, the CPU time (user and system, which other work on the machine
# stretches less than the wall time) and the peak memory (maximum resident
# set) of each, and their ratios.
#
#   bench/commit/syncedecisions.sh [ENTRIES] [PHOTOS]   (default 200000 and 20)
#
# Environment: PQ_CLI (default build/tools/cli/pelloquintar-cli),
# PQ_BENCH_CACHE (the generated JPEGs, shared with bench/scan/run.sh).
set -euo pipefail

entries=${1:-200000}
photos=${2:-20}
root=$(cd "$(dirname "$0")/../.." && pwd)
cli=${PQ_CLI:-$root/build/tools/cli/pelloquintar-cli}
cache=${PQ_BENCH_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/pelloquintar-bench/scan-$photos}
[ -x "$cli" ] || { echo "no pelloquintar-cli at $cli (build it, or set PQ_CLI)" >&2; exit 2; }
command -v python3 >/dev/null || { echo "needs python3" >&2; exit 2; }
PQ_BENCH_CACHE=$cache "$root/bench/scan/run.sh" "$photos" --generate-only

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT

# The synced file: asset decisions and a few stack records of other
# machines' photos, as the decisions store writes them.
python3 - "$scratch/review-decisions.json" "$entries" <<'PY'
import json, sys
path, n = sys.argv[1], int(sys.argv[2])
assets = []
for i in range(n):
    name = "IMG_%06d.JPG" % i
    assets.append({
        "identity": {"wires": ["cloud:%032X" % i, "path:/Volumes/Card/DCIM/%03d/%s" % (i % 999, name),
                               "relpath:DCIM/%03d/%s" % (i % 999, name), "name:" + name]},
        "rating": (i % 3) - 1, "seq": i + 1, "tombstone": i % 7 == 0,
        "updatedAt": "2025-06-01T10:00:00Z", "updatedByDeviceId": "OTHER-MACHINE"})
stacks = []
for i in range(0, min(n, 2000), 2):
    members = [{"wires": ["cloud:%032X" % j]} for j in (i, i + 1)]
    stacks.append({"decision": {"kind": "keepAll"}, "memberIdentities": members,
                   "recommendedIdentities": members[:1],
                   "stackKey": "|".join(sorted(m["wires"][0] for m in members)),
                   "updatedAt": "2025-06-01T10:00:00Z", "updatedByDeviceId": "OTHER-MACHINE"})
envelope = {"assets": assets, "deviceId": "OTHER-MACHINE", "schemaVersion": 1, "seqCounter": n,
            "sourceId": "apple.photos", "stacks": stacks, "updatedAt": "2025-06-01T10:00:00Z"}
with open(path, "w") as f:
    json.dump(envelope, f, separators=(",", ":"), sort_keys=True)
PY

run() {
    local label=$1 synced=$2 dir="$scratch/$1"
    rm -rf "$dir"
    mkdir -p "$dir/data" "$dir/config" "$dir/cache" "$dir/photos"
    cp -p "$cache"/*.jpg "$dir/photos/"
    local env=(XDG_DATA_HOME="$dir/data" XDG_CONFIG_HOME="$dir/config" XDG_CACHE_HOME="$dir/cache" TZ=UTC)
    if [ "$synced" = yes ]; then
        mkdir -p "$dir/cloud/Pelloquintar/Cache/apple.photos"
        cp "$scratch/review-decisions.json" "$dir/cloud/Pelloquintar/Cache/apple.photos/"
        env+=(PELLOQUINTAR_CLOUD_DIR="$dir/cloud")
    fi
    env "${env[@]}" /usr/bin/time -f '%e %M %U %S' -o "$dir/time" "$cli" commit --folder "$dir/photos" \
        --reject-non-keepers --destination trash >"$dir/out" 2>"$dir/err" || {
        echo "$label: the commit failed" >&2; cat "$dir/err" >&2; exit 1; }
    read -r seconds kb user system <"$dir/time"
    local cpu
    cpu=$(echo "$user + $system" | bc -l)
    printf '%-28s %7.2f s wall %7.2f s CPU %8.1f MB  %s\n' "$label" "$seconds" "$cpu" "$(echo "$kb / 1024" | bc -l)" \
        "$(cat "$dir/out")"
    echo "$seconds $kb $cpu" >"$scratch/$label.result"
}

echo "load before: $(cat /proc/loadavg)"
run without-synced no
run "with-$entries-synced" yes
echo "load after:  $(cat /proc/loadavg)"
read -r s0 m0 c0 <"$scratch/without-synced.result"
read -r s1 m1 c1 <"$scratch/with-$entries-synced.result"
printf 'time %.2fx (CPU %.2fx), memory %.2fx (the aim: within 3x and 2x)\n' "$(echo "$s1 / $s0" | bc -l)" \
    "$(echo "$c1 / $c0" | bc -l)" "$(echo "$m1 / $m0" | bc -l)"
echo "synced file: $(du -h "$scratch/review-decisions.json" | cut -f1)"
