# Sourced by scripts/run: programs run in the background that end with the script, however it
# ends (done, failed, Ctrl-C, killed with TERM or HUP). Each runs in a process group of its
# own, so what it starts in turn (prosody under the demo's XMPP peer) ends with it, and a
# terminal's Ctrl-C reaches the script, which then ends them all in order.

qx_children=()

# qx_spawn <command...>: starts the command in the background in a new process group; its pid,
# which is the group's id, is left in qx_spawned. Redirections on the call apply to it.
qx_spawn() {
  # Not a group leader in a script without job control, setsid keeps the pid and execs.
  setsid "$@" &
  qx_spawned=$!
  qx_children+=("$qx_spawned")
}

# Ends every group spawned: TERM, up to five seconds for them to go, then KILL; then reaps them.
qx_end_children() {
  local pid alive _
  [ ${#qx_children[@]} -eq 0 ] && return 0
  for pid in "${qx_children[@]}"; do kill -TERM -- "-$pid" 2>/dev/null || true; done
  for _ in $(seq 1 50); do
    alive=0
    for pid in "${qx_children[@]}"; do
      if kill -0 -- "-$pid" 2>/dev/null; then alive=1; fi
    done
    [ $alive -eq 0 ] && break
    sleep 0.1
  done
  for pid in "${qx_children[@]}"; do kill -KILL -- "-$pid" 2>/dev/null || true; done
  for pid in "${qx_children[@]}"; do wait "$pid" 2>/dev/null || true; done
  qx_children=()
}

# Set before anything is started: the exit trap ends the children; a signal becomes an exit
# with the shell's usual status, so the exit trap runs for it too.
qx_end_children_on_exit() {
  trap qx_end_children EXIT
  trap 'exit 129' HUP
  trap 'exit 130' INT
  trap 'exit 143' TERM
}
