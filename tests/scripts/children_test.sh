#!/usr/bin/env bash
# scripts/lib/children.sh: a script's background programs, and what they start in turn, are
# gone once the script has ended, whether it finished, failed or was sent a signal; one that
# ignores TERM is killed.
set -u
lib="$1/scripts/lib/children.sh"

# A script that spawns a tree (a child and its own child, as the demo's XMPP peer and its
# prosody) and a program deaf to TERM, then ends as told; the sleeps carry a marker to find.
play() {
  local marker=$1 ending=$2
  # With job control the script is in a group of its own and keeps SIGINT, as one started
  # from a terminal does (without, bash ignores SIGINT in background commands).
  set -m
  bash -c '
    set -eu
    source "$1"
    qx_end_children_on_exit
    qx_spawn bash -c "sleep $2 & sleep $2 & wait"
    qx_spawn bash -c "trap \"\" TERM; sleep $2 & wait"
    sleep 0.3
    case "$3" in
      done) exit 0 ;;
      failed) false ;;
      waiting) wait "$qx_spawned" ;;
    esac
  ' play "$lib" "$marker" "$ending" &
  local script=$!
  if [ "$ending" = waiting ]; then
    sleep 1
    kill -"$3" "$script"
  fi
  wait "$script" 2>/dev/null
  local rc=$?
  set +m
  echo $rc
}

# Prints "ok" or "FAIL" with the reason; the cases run side by side (each finds only its own
# marker), since each ends its TERM-deaf program only after the library's grace period.
check() {
  local name=$1 ending=$2 signal=${3:-} expect=$4
  local marker="36$RANDOM.$RANDOM"
  local rc
  rc=$(play "$marker" "$ending" "$signal")
  # A killed program is gone only once the kernel has run it to its end, which on a loaded
  # machine takes a while: up to five seconds, polled.
  local _
  for _ in $(seq 1 50); do
    pgrep -f "sleep $marker" >/dev/null || break
    sleep 0.1
  done
  if pgrep -f "sleep $marker" >/dev/null; then
    echo "FAIL $name: left running:"
    pgrep -af "sleep $marker"
    kill -KILL $(pgrep -f "sleep $marker") 2>/dev/null
  elif [ "$rc" != "$expect" ]; then
    echo "FAIL $name: exit status $rc, expected $expect"
  else
    echo "ok   $name"
  fi
}

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
# Job control, so the cases started in the background keep SIGINT for their scripts.
set -m
#     name                 ending   signal  exit status
check "finished"           done     ""      0    >"$out/1" &
check "failed"             failed   ""      1    >"$out/2" &
check "Ctrl-C"             waiting  INT     130  >"$out/3" &
check "terminated"         waiting  TERM    143  >"$out/4" &
check "hung up"            waiting  HUP     129  >"$out/5" &
wait
set +m
cat "$out"/[1-5]
! grep -q '^FAIL' "$out"/[1-5]
