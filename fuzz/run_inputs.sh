#!/usr/bin/env bash
# One regression case: a fuzz target over its seed corpora (the committed seeds and the large
# ones the build makes) and its kept crash inputs, without fuzzing. Any crash, sanitizer report,
# leak, input slower than QX_FUZZ_INPUT_TIMEOUT, or single allocation past the bound of
# fuzz/malloc_limit.sh (for the largest of these inputs) fails.
#   fuzz/run_inputs.sh <target program> <folder>...   (folders that do not exist are skipped)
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
limit=$("$(dirname "$0")/malloc_limit.sh" "${dirs[@]}")
exec "$bin" -runs=0 -timeout="${QX_FUZZ_INPUT_TIMEOUT:-10}" -rss_limit_mb=2560 \
  -malloc_limit_mb="$limit" "${dirs[@]}"
