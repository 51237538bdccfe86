# Sourced by the run command and the end-to-end test: the demo lesson service on a free
# loopback port.

# lessond_start BIN DATA_DIR: starts BIN/lessond --seed demo (and LESSOND_OPTIONS) with its
# data in DATA_DIR and waits until it answers. Sets LESSOND_PID, LESSOND_OUT, LESSOND_ADDRESS,
# DEMO_PHONE, DEMO_PASSWORD and TEACHER_SECRET.
lessond_start() {
  local bin=$1 data=$2
  mkdir -p "$data"
  LESSOND_OUT="$data/lessond.out"
  # shellcheck disable=SC2086 # LESSOND_OPTIONS: extra options, word-split on purpose
  "$bin/lessond" --seed demo --port 0 --data "$data" ${LESSOND_OPTIONS:-} >"$LESSOND_OUT" 2>&1 &
  LESSOND_PID=$!
  local _
  for _ in $(seq 1 200); do
    grep -q '^lessond ready' "$LESSOND_OUT" 2>/dev/null && break
    kill -0 "$LESSOND_PID" 2>/dev/null || break
    sleep 0.1
  done
  LESSOND_ADDRESS=$(sed -n 's/^lessond listening on \(.*\)$/\1/p' "$LESSOND_OUT" | head -n1)
  DEMO_PHONE=$(sed -n 's/^lessond demo account phone=\([^ ]*\) .*/\1/p' "$LESSOND_OUT")
  DEMO_PASSWORD=$(sed -n 's/^lessond demo account .*password=\(.*\)$/\1/p' "$LESSOND_OUT")
  TEACHER_SECRET=$(sed -n 's/^lessond teacher secret //p' "$LESSOND_OUT")
  if [ -z "$LESSOND_ADDRESS" ] || ! grep -q '^lessond ready' "$LESSOND_OUT"; then
    echo "lessond did not start:" >&2
    cat "$LESSOND_OUT" >&2
    return 1
  fi
}

lessond_stop() {
  if [ -n "${LESSOND_PID:-}" ]; then
    kill "$LESSOND_PID" 2>/dev/null || true
    wait "$LESSOND_PID" 2>/dev/null || true
    LESSOND_PID=""
  fi
}

# point_program_at BIN ADDRESS: config/interface.ini beside the program, develop mode off; the
# equipment check measures the network against this machine, as nothing else is reachable. With
# live video (QUILLON_MEDIA_NET) on a machine without a camera, the program's test picture stands
# in for it, so that the student's own tile and what the teacher gets show a moving picture.
point_program_at() {
  mkdir -p "$1/config"
  printf '[region]\ndomain=%s\ndevelop=0\n\n[equip]\npinghost=127.0.0.1\n' "$2" >"$1/config/interface.ini"
  if [ -n "${QUILLON_MEDIA_NET:-}" ] && ! compgen -G '/dev/video*' >/dev/null; then
    printf '\n[engine]\nvideo_test_pattern=true\n' >>"$1/config/interface.ini"
  fi
}

# media_network BIN: whether BIN/quillon-media-netns makes the private media network here (as
# root, or in an ordinary user's own user namespace): 0 when it does; 3 when the kernel refuses
# it to this user, said in one line; 1 on any other failure, its error shown.
media_network() {
  local out status=0
  out=$("$1/quillon-media-netns" true 2>&1) || status=$?
  case $status in
    0) return 0 ;;
    3) echo "No live video: ${out#*quillon-media-netns: }; the lesson runs without it." >&2 ;;
    *) echo "$out" >&2; status=1 ;;
  esac
  return "$status"
}
