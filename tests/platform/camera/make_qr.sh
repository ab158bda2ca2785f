#!/usr/bin/env bash
# Makes one QR picture for the scanner tests: make_qr.sh OUT.png TEXT [SIDE] [DEGREES] [NOISE] [SEED]
# qrencode draws the code; ffmpeg scales it to SIDE pixels, turns it by DEGREES on a white
# ground and adds NOISE (0-100) from a fixed SEED, so the same arguments give the same bytes.
set -euo pipefail
out=$1 text=$2 side=${3:-300} deg=${4:-0} noise=${5:-0} seed=${6:-1}
tmp=$(mktemp --suffix=.png)
trap 'rm -f "$tmp"' EXIT
printf '%s' "$text" | qrencode -l M -m 4 -s 8 -o "$tmp"
filters="scale=${side}:${side}:flags=area"
if [ "$deg" != 0 ]; then
  filters+=",rotate=${deg}*PI/180:ow=rotw(${deg}*PI/180):oh=roth(${deg}*PI/180):fillcolor=white"
fi
if [ "$noise" != 0 ]; then filters+=",noise=alls=${noise}:all_seed=${seed}"; fi
ffmpeg -nostdin -loglevel error -y -i "$tmp" -vf "$filters" -pix_fmt gray "$out"
