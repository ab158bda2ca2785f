#!/usr/bin/env bash
# The bound on a single allocation a fuzz target runs under (libFuzzer's -malloc_limit_mb), in
# MB, for the inputs in the given folders: 1,100 times the largest input, which no decoding of
# it can reach (zlib inflates at most 1,032 times), and never below a floor that covers the
# fixed buffers of the libraries a target links: QX_FUZZ_MALLOC_FLOOR_MB, 32 unless the target
# sets its own. An allocation past the bound was sized by a count or length of the input used
# unchecked, or by work repeated with no end: a finding.
#   fuzz/malloc_limit.sh <folder>...
set -euo pipefail
largest=0
for d in "$@"; do
  [ -d "$d" ] || continue
  n=$(find "$d" -type f -printf '%s\n' | sort -n | tail -n 1)
  [ -n "$n" ] && [ "$n" -gt "$largest" ] && largest=$n
done
floor=${QX_FUZZ_MALLOC_FLOOR_MB:-32}
mb=$(( (largest * 1100 + 1048575) / 1048576 ))
[ "$mb" -lt "$floor" ] && mb=$floor
echo "$mb"
