#!/usr/bin/env bash
# Asks `pelloquintar-cli geocode` for every spot of wellknownspots.tsv (what,
# latitude, longitude, the names a person would accept separated by "|") and
# prints the spots whose answer is not among them, then the count.
#
#   tests/platform/geocoder/support/wellknownspots.sh build/tools/cli/pelloquintar-cli
set -euo pipefail
cli=${1:?usage: wellknownspots.sh PELLOQUINTAR_CLI [SPOTS.tsv]}
spots=${2:-$(dirname "$0")/wellknownspots.tsv}
count=0
misses=0
while IFS=$'\t' read -r what latitude longitude accepted; do
  count=$((count + 1))
  answer=$(LC_ALL=C LANGUAGE= "$cli" geocode "$latitude" "$longitude")
  city=${answer%%, *}
  if ! tr '|' '\n' <<<"$accepted" | grep -qxF -- "$city"; then
    misses=$((misses + 1))
    printf '%-40s %10s %11s  %s  (expected %s)\n' "$what" "$latitude" "$longitude" "$answer" "$accepted"
  fi
done <"$spots"
echo "$count spots, $misses not as expected"
