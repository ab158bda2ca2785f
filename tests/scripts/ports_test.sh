#!/usr/bin/env bash
# scripts/lib/ports.sh: a window run takes the ports the last one kept while they are free,
# and free ones (0) when the file names none, something malformed, or a port now taken.
set -u
source "$1/scripts/lib/ports.sh"
dir=$(mktemp -d)
listener=""
trap '[ -n "$listener" ] && kill "$listener" 2>/dev/null; rm -rf "$dir"' EXIT
failures=0
expect() {
  local name=$1 want=$2 got
  got=$(qx_saved_ports "$dir/ports" 2>"$dir/said")
  if [ "$got" != "$want" ]; then
    echo "FAIL $name: got '$got', want '$want'"
    failures=$((failures + 1))
  fi
}

# Two ports nothing listens on: ask the kernel for them, then let them go.
read -r free1 free2 < <(python3 -c '
import socket
s = [socket.socket() for _ in range(2)]
for x in s: x.bind(("127.0.0.1", 0))
print(*[x.getsockname()[1] for x in s])')

rm -f "$dir/ports"
expect "no file" "0 0"
echo "$free1 $free2" >"$dir/ports"
expect "both kept ports free" "$free1 $free2"
echo "$free1" >"$dir/ports"
expect "one port only" "0 0"
echo "12ab $free2" >"$dir/ports"
expect "not a number" "0 0"

# One of them taken by a listener now: the run takes free ports and says why.
python3 -c '
import socket, sys, time
s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
s.bind(("127.0.0.1", int(sys.argv[1]))); s.listen(1); print("up", flush=True); time.sleep(60)' "$free2" \
  >"$dir/listener.out" &
listener=$!
for _ in $(seq 1 50); do [ -s "$dir/listener.out" ] && break; sleep 0.1; done
echo "$free1 $free2" >"$dir/ports"
expect "a kept port taken" "0 0"
grep -q "are taken" "$dir/said" || { echo "FAIL a kept port taken: nothing said"; failures=$((failures + 1)); }

[ $failures -eq 0 ] && echo "ports: all cases pass"
exit $failures
