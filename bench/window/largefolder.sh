#!/usr/bin/env bash
# The window over a folder of N small photos, started twice as a user would:
# once on a fresh machine, once more over what the first start stored.
#
#   bench/window/largefolder.sh N          (default 10000)
#
# Generates N photos (320x240 JPEGs with EXIF dates, six cameras, positions
# on 45 % of the events, bursts; build/bench/window/largefolder_photos) into
# a folder kept between runs, adds that folder as a folder root under a
# private HOME, and starts the application with the probe preloaded
# (windowprobe.cpp): it times the main thread's loop turns, posts Down
# every 100 ms for the first 30 s, so the selection walks down the list, and
# quits the window once it is idle. The same folder is then scanned by
# `pelloquintar-cli scan --folder` for its peak memory. Prints one JSON line:
#
#   photos                       N
#   decisions                    the decisions the first start read
#   firstGroupsMs                process start to the group list showing rows
#   idleMs                       process start to the window going idle
#                                (under 5 % of a core for 3 s, after the keys)
#   mainThreadCpuMs              the main thread's CPU time until then
#   longestStallMs               the longest turn of the main loop
#   stallsOver50ms               turns over 50 ms
#   keyLatencyP90Ms              posting of a Down key to the end of the turn
#                                that delivered it, 90th percentile
#   longTurns                    the turns over 50 ms of the first start:
#                                [ms from the start, ms long, ms on the CPU,
#                                 ms runnable but waiting for a core, waits
#                                 for anything else (voluntary switches):
#                                 both -1 unless PQ_PROBE_WAITS=1,
#                                 [[what ran, ms], ...]]: what ran longest in
#                                the turn, by the names the application gives
#                                its tasks and posted work, else by the class
#                                of the object an event went to
#   secondStartLongTurns         the same of the second start
#   peakRssMb                    the window's peak resident memory
#   opensPerPhoto                opens of photo files / N, first start
#   secondStartFirstGroupsMs     firstGroupsMs of the second start
#   secondStartOpensPerPhoto     opensPerPhoto of the second start
#   cliScanPeakRssMb             peak memory of `pelloquintar-cli scan`
#   (and the second start's idle, CPU and stall figures, and the quit times)
#
# Environment: PQ_BUILD (default build/), PQ_BENCH_DIR (where the photos and
# the private homes go, default $TMPDIR/pq-largefolder; 50,000 photos take
# about 1 GB), DISPLAY (an X server such as Xvfb; without one the window is
# drawn offscreen), PQ_KEEP_HOME=1 keeps the private home for a look,
# PQ_X_KEYS=1 (with an X server and xdotool) presses Down through the X
# server instead, as a keyboard does, and times those presses,
# PQ_BENCH_DECISIONS=M starts the first window over a decisions file of M of
# the photos decided (every tenth rejected, the others kept;
# build/bench/window/largefolder_decisions), as a user who has culled them.
set -euo pipefail

count=${1:-10000}
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${PQ_BUILD:-$root/build}
app=$build/app/pelloquintar
cli=$build/tools/cli/pelloquintar-cli
generator=$build/bench/window/largefolder_photos
decisions_writer=$build/bench/window/largefolder_decisions
decisions=${PQ_BENCH_DECISIONS:-0}
probe=$build/bench/window/libpq_window_probe.so
base=${PQ_BENCH_DIR:-${TMPDIR:-/tmp}/pq-largefolder}
photos=$base/photos-$count

tools=("$app" "$cli" "$generator" "$probe")
[ "$decisions" = 0 ] || tools+=("$decisions_writer")
for tool in "${tools[@]}"; do
    [ -e "$tool" ] || { echo "missing $tool: configure with -DPQ_BUILD_BENCH=ON and build" >&2; exit 2; }
done
command -v python3 >/dev/null || { echo "needs python3" >&2; exit 2; }

mkdir -p "$base"
if [ ! -f "$photos/.complete" ]; then
    echo "writing $count photos into $photos" >&2
    rm -rf "$photos"
    mkdir -p "$photos"
    "$generator" "$photos" "$count" "${GEN_JOBS:-$(nproc)}"
    touch "$photos/.complete"
fi

scratch=$(mktemp -d -p "$base" home.XXXXXX)
if [ "${PQ_KEEP_HOME:-0}" = 1 ]; then
    echo "private home: $scratch" >&2
else
    trap 'rm -rf "$scratch"' EXIT
fi
home=$scratch/home
mkdir -p "$home/.local/share/Pelloquintar" "$home/.config/Pelloquintar" "$home/.cache" "$scratch/runtime"
chmod 700 "$scratch/runtime"

# The folder root as the window stores an added folder.
python3 - "$photos" "$home/.local/share/Pelloquintar/folder-bookmarks.json" <<'EOF'
import base64, json, os, sys
folder, target = os.path.abspath(sys.argv[1]), sys.argv[2]
info = os.stat(folder)
bookmark = json.dumps({"path": folder, "device": str(info.st_dev), "inode": str(info.st_ino)},
                      separators=(",", ":"))
record = {"bookmarkData": base64.b64encode(bookmark.encode()).decode(), "displayName": os.path.basename(folder),
          "id": "5E1D0B6C-2F4B-4C1E-9C55-6A3F1D9B7E20", "lastResolvedPath": folder}
with open(target, "w") as out:
    json.dump([record], out, indent=2, sort_keys=True)
EOF
# The decisions file the window reads at start, where the window saves it.
if [ "$decisions" != 0 ]; then
    mkdir -p "$home/.local/share/Pelloquintar/Cache/apple.photos"
    "$decisions_writer" "$photos" "$decisions" "$home/.local/share/Pelloquintar/Cache/apple.photos/review-decisions.json"
fi
# The first-run sheets would cover the list.
cat >"$home/.config/Pelloquintar/Pelloquintar.conf" <<'EOF'
[General]
dedupHelpExplainerCompleted=true
dedupHelpDestPromptCompleted=true
EOF

platform=offscreen
[ -n "${DISPLAY:-}" ] && platform=xcb
keys=${PQ_PROBE_KEYS:-}
key_seconds=${PQ_PROBE_KEY_SECONDS:-30}
if [ "${PQ_X_KEYS:-0}" = 1 ]; then
    [ -n "${DISPLAY:-}" ] && command -v xdotool >/dev/null || { echo "PQ_X_KEYS=1 needs DISPLAY and xdotool" >&2; exit 2; }
    keys=x
fi

# Real key presses through the X server: Down every 100 ms for the key
# seconds, once the window is shown and focused.
press_keys() {
    local pid=$1 window="" app_pid
    for _ in $(seq 1 600); do
        # The application runs under timeout.
        app_pid=$(pgrep -P "$pid" | head -n 1 || true)
        [ -n "$app_pid" ] && window=$(xdotool search --all --pid "$app_pid" --onlyvisible --name . 2>/dev/null | head -n 1 || true)
        [ -n "$window" ] && break
        kill -0 "$pid" 2>/dev/null || return 0
        sleep 0.1
    done
    [ -n "$window" ] || return 0
    xdotool windowfocus "$window" 2>/dev/null || true
    local end=$(( $(date +%s%N) + key_seconds * 1000000000 ))
    while [ "$(date +%s%N)" -lt "$end" ] && kill -0 "$pid" 2>/dev/null; do
        xdotool key Down 2>/dev/null || true
        sleep 0.1
    done
}

# One start of the window; its probe's JSON object in $1, the seconds from
# the probe's quit to the end of the process in $1.quit.
start_window() {
    local result=$1
    rm -f "$result"
    HOME=$home XDG_DATA_HOME=$home/.local/share XDG_CONFIG_HOME=$home/.config XDG_CACHE_HOME=$home/.cache \
        XDG_RUNTIME_DIR=$scratch/runtime PELLOQUINTAR_PHOTO_LIBRARY=$scratch/no-library \
        QT_QPA_PLATFORM=$platform LD_PRELOAD=$probe PQ_WINDOW_PROBE=$result PQ_PROBE_FOLDER=$photos \
        PQ_PROBE_KEYS=$keys PQ_PROBE_KEY_SECONDS=$key_seconds \
        timeout 1800 "$app" >"$scratch/window.log" 2>&1 &
    local pid=$!
    local presser=""
    if [ "$keys" = x ]; then
        press_keys "$pid" &
        presser=$!
    fi
    while kill -0 "$pid" 2>/dev/null && [ ! -s "$result" ]; do sleep 0.2; done
    [ -z "$presser" ] || wait "$presser" || true
    local quitting
    quitting=$(date +%s.%N)
    wait "$pid" || true
    echo "$(date +%s.%N) - $quitting" | bc -l >"$result.quit"
    [ -s "$result" ] || { echo "the window ended without a result; its log:" >&2; tail -n 30 "$scratch/window.log" >&2; exit 1; }
}

# The page cache holds the photos for both starts.
find "$photos" -name '*.jpg' -print0 | xargs -0 cat >/dev/null

start_window "$scratch/first.json"
start_window "$scratch/second.json"

cli_home=$scratch/cli
mkdir -p "$cli_home"
cli_rss=$(HOME=$cli_home XDG_DATA_HOME=$cli_home/data XDG_CONFIG_HOME=$cli_home/config XDG_CACHE_HOME=$cli_home/cache \
    /usr/bin/time -f '%M' "$cli" scan --folder "$photos" 2>&1 >/dev/null | tail -n 1)

python3 - "$count" "$scratch/first.json" "$scratch/second.json" "$cli_rss" "$decisions" <<'EOF'
import json, sys
count = int(sys.argv[1])
first = json.load(open(sys.argv[2]))
second = json.load(open(sys.argv[3]))
quit1 = float(open(sys.argv[2] + ".quit").read())
quit2 = float(open(sys.argv[3] + ".quit").read())
line = {
    "photos": count,
    "decisions": int(sys.argv[5]),
    "firstGroupsMs": first["firstGroupsMs"],
    "idleMs": first["idleMs"],
    "mainThreadCpuMs": first["mainThreadCpuMs"],
    "longestStallMs": first["longestStallMs"],
    "stallsOver50ms": first["stallsOver50ms"],
    "keyLatencyP90Ms": first["keyLatencyP90Ms"],
    "peakRssMb": first["peakRssMb"],
    "opensPerPhoto": round(first["photoOpens"] / count, 3),
    "secondStartFirstGroupsMs": second["firstGroupsMs"],
    "secondStartOpensPerPhoto": round(second["photoOpens"] / count, 3),
    "cliScanPeakRssMb": round(int(sys.argv[4]) / 1024),
    "keyLatencyMaxMs": first["keyLatencyMaxMs"],
    "processCpuMs": first["processCpuMs"],
    "quitMs": round(quit1 * 1000),
    "secondStartIdleMs": second["idleMs"],
    "secondStartMainThreadCpuMs": second["mainThreadCpuMs"],
    "secondStartLongestStallMs": second["longestStallMs"],
    "secondStartStallsOver50ms": second["stallsOver50ms"],
    "secondStartKeyLatencyP90Ms": second["keyLatencyP90Ms"],
    "secondStartPeakRssMb": second["peakRssMb"],
    "secondStartQuitMs": round(quit2 * 1000),
    "timedOut": first["timedOut"] or second["timedOut"],
    "keys": first["keys"],
    "longTurns": first["longTurns"],
    "secondStartLongTurns": second["longTurns"],
}
print(json.dumps(line))
EOF
