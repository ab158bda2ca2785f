#!/usr/bin/env bash
# One regression case: a fuzz target over its seed corpus and its kept crash inputs, without
# fuzzing. Any crash, sanitizer report, leak or input slower than QX_FUZZ_INPUT_TIMEOUT fails.
set -euo pipefail
bin=$1
shift
dirs=()
for d in "$@"; do
  if [ -d "$d" ]; then dirs+=("$d"); fi
done
if [ ${#dirs[@]} -eq 0 ]; then
  echo "no corpus for $(basename "$bin")" >&2
  exit 1
fi
exec "$bin" -runs=0 -timeout="${QX_FUZZ_INPUT_TIMEOUT:-10}" -rss_limit_mb=2560 "${dirs[@]}"
