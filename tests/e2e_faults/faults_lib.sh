# Sourced by faults_test after scripts/lib/walk.sh and scripts/lib/lessond.sh: the lesson
# service behind the fault proxy, and the checks the fault runs share. Needs FAULTS_WORK,
# FAULTS_BIN (lessond's folder) and FAULTS_TREE.

fail() { echo "e2e_faults: $*" >&2; exit 1; }

# wait_for_line FILE TEXT [SECONDS]: waits until FILE holds TEXT (fixed string).
wait_for_line() { wait_for_count_in "$1" "$2" 1 "${3:-30}"; }

# count_in FILE TEXT: how many lines of FILE hold TEXT (fixed string).
count_in() {
  local count
  count=$(grep -cF -- "$2" "$1" 2>/dev/null) || true
  echo "${count:-0}"
}

# count_lines TEXT: how often the program's output of this run holds TEXT.
count_lines() { count_in "$walk_log" "$1"; }

# wait_for_count_in FILE TEXT N [SECONDS]: waits until FILE holds TEXT on at least N lines.
wait_for_count_in() {
  local file=$1 text=$2 wanted=$3 seconds=${4:-30}
  for _ in $(seq 1 $((seconds * 10))); do
    [ "$(count_in "$file" "$text")" -ge "$wanted" ] && return 0
    sleep 0.1
  done
  fail "$(basename "$file") holds '$text' $(count_in "$file" "$text") times, not $wanted"
}

# wait_for_count TEXT N [SECONDS]: waits until the program logged TEXT at least N times.
wait_for_count() { wait_for_count_in "$walk_log" "$@"; }

# service_start: the service as the program sees it, the proxy in front of lessond, each on a
# free port; the program is pointed at the proxy. The data folder (accounts, sessions) stays
# from one start to the next.
service_start() {
  local control="$FAULTS_WORK/proxy"
  mkdir -p "$control"
  FAULTS_PROXY_OUT="$control/proxy.out"
  local starts
  starts=$(count_in "$FAULTS_PROXY_OUT" 'proxy listening on ')
  python3 "$FAULTS_TREE/tests/e2e_faults/fault_proxy.py" "$control" >>"$FAULTS_PROXY_OUT" 2>&1 &
  proxy_pid=$!
  wait_for_count_in "$FAULTS_PROXY_OUT" 'proxy listening on ' $((starts + 1)) 10
  FAULTS_ADDRESS=$(sed -n 's/^proxy listening on \(.*\)$/\1/p' "$FAULTS_PROXY_OUT" | tail -n1)

  local data="$FAULTS_WORK/lessond"
  mkdir -p "$data"
  local out="$data/lessond-$(date +%s%N).out"
  "$FAULTS_BIN/lessond" --seed demo --port 0 --data "$data" --public-url "$FAULTS_ADDRESS" \
    --courseware "$FAULTS_WORK/courseware" >"$out" 2>&1 &
  service_pid=$!
  for _ in $(seq 1 200); do
    grep -q '^lessond ready' "$out" 2>/dev/null && break
    kill -0 "$service_pid" 2>/dev/null || break
    sleep 0.1
  done
  grep -q '^lessond ready' "$out" || { cat "$out" >&2; fail "lessond did not start"; }
  local listen
  listen=$(sed -n 's/^lessond listening on http:\/\/\(.*\)$/\1/p' "$out" | head -n1)
  echo "$listen" >"$control/upstream"
  point_program_at "$QUILLON_BIN" "$FAULTS_ADDRESS"
  DEMO_PHONE=$(sed -n 's/^lessond demo account phone=\([^ ]*\) .*/\1/p' "$out")
  DEMO_PASSWORD=$(sed -n 's/^lessond demo account .*password=\(.*\)$/\1/p' "$out")
}

service_stop() {
  local pid
  for pid in "${service_pid:-}" "${proxy_pid:-}"; do
    [ -n "$pid" ] || continue
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  service_pid=""
  proxy_pid=""
}

proxy_mode() { echo "$1" >"$FAULTS_WORK/proxy/mode"; }

# digests FOLDER: "name md5" of every package file in FOLDER, sorted.
digests() { (cd "$1" && md5sum -- *.zip 2>/dev/null | awk '{ print $2, $1 }' | sort); }

# partials_kept RUN COURSES PACKAGES: a cut or stopped download keeps its partial file beside the
# package in use (the service names the file's version, so the next try continues it); each one
# is shorter than the service's package, so it is never taken for the package.
partials_kept() {
  ls "$2"/*.zip.new.tmp >/dev/null 2>&1 || fail "$1: no partial file kept to continue"
  local kept
  for kept in "$2"/*.zip.new.tmp; do
    [ "$(stat -c %s "$kept")" -lt "$(stat -c %s "$3/$(basename "$kept" .zip.new.tmp).zip")" ] \
      || fail "$1: the partial file $kept is whole"
  done
}

# check_shots: every screenshot so far shows a picture, not a blank screen.
check_shots() {
  local shot spread
  for shot in "$QUILLON_SHOTS"/*.png; do
    spread=$(convert "$shot" -colorspace Gray -format '%[fx:standard_deviation]' info:)
    awk -v s="$spread" 'BEGIN { exit !(s > 0.05) }' || fail "$(basename "$shot") is blank ($spread)"
  done
}

# auto_sign_in NAME: starts the program, which signs in with the stored account and, its device
# report being sent already, shows no equipment check.
auto_sign_in() {
  walk_start_program "$1"
  wait_for_log 'CAccountManager::CheckUserToken end retCode: 0' 30 || fail "$1: no automatic sign-in"
  wait_for_log 'CClassManager::InitClassConfig GetUserCourseConfig end' 30 || fail "$1: no schedule"
}

# end_program: the program ended from outside (TERM, then KILL if it does not go).
end_program() {
  [ -n "${walk_program:-}" ] || return 0
  kill "$walk_program" 2>/dev/null || true
  for _ in $(seq 1 50); do
    kill -0 "$walk_program" 2>/dev/null || break
    sleep 0.1
  done
  kill -9 "$walk_program" 2>/dev/null || true
  wait "$walk_program" 2>/dev/null || true
  walk_program=""
}

# last_value TEXT NAME: the value after NAME in the first line at or after the last TEXT,
# e.g. the "retCode: " of the last call logged with TEXT.
last_value() {
  awk -v text="$1" -v name="$2" '
    index($0, text) { found = 1; value = "" }
    found && value == "" && index($0, name) { value = substr($0, index($0, name) + length(name)); sub(/[ \r].*$/, "", value) }
    END { print value }' "$walk_log"
}

# finish_codes: the result of every package download of this run, one a line.
finish_codes() {
  awk 'index($0, "ondownloadPackage finish download") { wanted = 1; next }
       wanted && index($0, "nRet:") { print substr($0, index($0, "nRet:") + 5); wanted = 0 }' "$walk_log"
}

