# Sourced by scripts/run: the window run's demo servers keep their ports from one run to the
# next, as a platform keeps its address, so the addresses the kept data root holds (the
# advert, pictures, books) answer again.

# qx_port_free <port>: true when nothing listens on the loopback port.
qx_port_free() {
  ! (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

# qx_saved_ports <file>: prints the two ports the file keeps ("<platform> <cms>") when both
# are numbers and free, else "0 0" (the servers take free ports), saying why on stderr when
# the file named ports that are taken now.
qx_saved_ports() {
  local file=$1 platform="" cms=""
  if [ -s "$file" ]; then
    read -r platform cms _ <"$file" || true
  fi
  case "$platform$cms" in
    '' | *[!0-9]*) echo "0 0"; return 0 ;;
  esac
  if [ -z "$platform" ] || [ -z "$cms" ]; then
    echo "0 0"
  elif qx_port_free "$platform" && qx_port_free "$cms"; then
    echo "$platform $cms"
  else
    echo "run: the last window run's ports ($platform, $cms) are taken; pictures it kept may not load" >&2
    echo "0 0"
  fi
}
