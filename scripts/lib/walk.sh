# Sourced by the walk and the fault runs: drives the program's real window with xdotool on
# the current X display, in the main window's own coordinates (1440 x 810).
# Needs QUILLON_BIN and QUILLON_SHOTS (and for the lesson QUILLON_SERVICE and
# QUILLON_TEACHER_SECRET); walk_start_program sets walk_program, walk_window and walk_log.

walk_step=0

# shot NAME: a screenshot of the whole display as SHOTS/NN-NAME.png.
shot() {
  walk_step=$((walk_step + 1))
  local file
  file=$(printf '%s/%02d-%s.png' "$QUILLON_SHOTS" "$walk_step" "$1")
  import -window root "$file"
  echo "walk: $file"
}

# The walk's coordinates are those of the 1440 x 810 frame; a window drawn at another scale
# (read off its width) gets them in its own pixels.
window_scale() {
  local WIDTH=1440
  eval "$(xdotool getwindowgeometry --shell "$1" | grep -E '^WIDTH=[0-9]+$')"
  awk -v w="$WIDTH" 'BEGIN { print w / 1440 }'
}

# window_geometry WINDOW: "X Y WIDTH HEIGHT" of the window on the display.
window_geometry() {
  local X=0 Y=0 WIDTH=0 HEIGHT=0
  eval "$(xdotool getwindowgeometry --shell "$1" | grep -E '^(X|Y|WIDTH|HEIGHT)=-?[0-9]+$')"
  echo "$X $Y $WIDTH $HEIGHT"
}

# click_at X Y [WINDOW]: a click at a point of the frame, in the main window or the one given.
click_at() {
  local window=${3:-$walk_window} scale
  scale=$(window_scale "$window")
  xdotool mousemove --window "$window" \
    "$(awk -v s="$scale" -v v="$1" 'BEGIN { printf "%d", v * s + 0.5 }')" \
    "$(awk -v s="$scale" -v v="$2" 'BEGIN { printf "%d", v * s + 0.5 }')" click 1
  sleep 0.4
}

# wait_for_log TEXT [SECONDS]: waits until the program's output holds TEXT (fixed string).
wait_for_log() {
  local text=$1 seconds=${2:-30}
  for _ in $(seq 1 $((seconds * 10))); do
    if grep -qF -- "$text" "$walk_log" 2>/dev/null; then return 0; fi
    sleep 0.1
  done
  echo "walk: the program never logged '$text'" >&2
  return 1
}

# walk_start_program [OUTPUT_NAME]: starts the program and waits for its main window.
walk_start_program() {
  walk_log="$QUILLON_SHOTS/${1:-program}.out"
  # From its own folder, as the desktop entry starts it (crash reports land there).
  (cd "$QUILLON_BIN" && exec ./QuillonStudent) >"$walk_log" 2>&1 &
  walk_program=$!
  walk_window=""
  for _ in $(seq 1 100); do
    walk_window=$(xdotool search --name 'Vantor学生端' 2>/dev/null | tail -n1 || true)
    [ -n "$walk_window" ] && break
    sleep 0.1
  done
  if [ -z "$walk_window" ]; then
    echo "walk: the main window never appeared" >&2
    return 1
  fi
  sleep 2
  echo "walk: main window drawn at $(window_scale "$walk_window"), geometry $(window_geometry "$walk_window")"
}

walk_kill_program() {
  if [ -n "${walk_program:-}" ]; then
    kill "$walk_program" 2>/dev/null || true
    wait "$walk_program" 2>/dev/null || true
    walk_program=""
  fi
}

# walk_sign_in PHONE PASSWORD: the sign-in view filled in and sent from the keyboard alone, as
# the panel takes the typing when it shows: the phone, Tab, the password, Enter.
walk_sign_in() {
  # Keys typed before the sign-in view is up may reach the panel before its fields.
  wait_for_log 'CQuillonMainWindow::HideLoading' 30 || return 1
  sleep 0.5
  shot sign-in
  xdotool windowfocus --sync "$walk_window" 2>/dev/null || xdotool windowfocus "$walk_window"
  xdotool type --delay 30 "$1"
  xdotool key Tab
  xdotool type --delay 30 "$2"
  shot typed
  xdotool key Return
  wait_for_log 'CAccountManager::LogIn  end retCode: 0' 30
}

# walk_equipment_check: the check a computer seen for the first time gets, every page
# answered in turn (no camera here; the speaker and the microphone work).
# A page is given time to show before its buttons are pressed, as a busy machine is slow to
# switch pages; fails when the device report is never sent.
walk_equipment_check() {
  wait_for_log 'PingService' 30 || return 1
  sleep 1.5
  shot equipment-system
  click_at 790 632
  sleep 1.5
  shot equipment-camera
  click_at 895 632
  sleep 1.5
  click_at 420 432
  sleep 1.5
  click_at 600 336
  sleep 1.5
  shot equipment-speaker
  click_at 685 632
  sleep 1.5
  click_at 420 538
  sleep 1.5
  click_at 600 341
  sleep 2
  shot equipment-microphone
  click_at 685 632
  wait_for_log 'CEquipManager::onUploadEquipInfo FacilityAdd end' 30 || return 1
  sleep 1
}

# walk_quit: the close button, then 退出 in the quit popup; the program must end by itself.
walk_quit() {
  click_at 1393 28
  sleep 1
  shot quit-popup
  click_at 624 389
  for _ in $(seq 1 50); do
    kill -0 "$walk_program" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$walk_program" 2>/dev/null; then
    echo "walk: the program did not quit from the quit popup" >&2
    return 1
  fi
  wait "$walk_program" 2>/dev/null || true
  walk_program=""
  grep -qF 'CQuillonMainWindow::Exit final step' "$walk_log" || { echo "walk: no final log line" >&2; return 1; }
}

# shows_test_picture SHOT WINDOW X Y W H: whether the part of the frame (X, Y, W, H) of the
# window shows the test picture's bars in the screenshot: cyan, magenta and yellow each cover a
# share of it (the trophy's stars and light are yellow and white only).
shows_test_picture() {
  local shot=$1 window=$2 scale wx wy ww wh crop
  scale=$(window_scale "$window")
  read -r wx wy ww wh <<<"$(window_geometry "$window")"
  crop=$(awk -v s="$scale" -v ox="$wx" -v oy="$wy" -v x="$3" -v y="$4" -v w="$5" -v h="$6" \
    'BEGIN { printf "%dx%d+%d+%d", w * s, h * s, ox + x * s, oy + y * s }')
  convert "$shot" -crop "$crop" +repage -depth 8 rgb:- | python3 -c '
import sys
data = sys.stdin.buffer.read()
n = len(data) // 3
hits = {"cyan": 0, "magenta": 0, "yellow": 0}
for i in range(0, n * 3, 3):
    r, g, b = data[i], data[i + 1], data[i + 2]
    if r < 90 and g > 150 and b > 150:
        hits["cyan"] += 1
    elif r > 150 and g < 90 and b > 150:
        hits["magenta"] += 1
    elif r > 150 and g > 150 and b < 90:
        hits["yellow"] += 1
sys.exit(0 if n > 0 and all(v * 50 > n for v in hits.values()) else 1)
'
}

# teacher ARGS...: the demo teacher's side, through the lesson service's teacher API.
teacher() {
  python3 "$(dirname "${BASH_SOURCE[0]}")/teacher.py" "$QUILLON_SERVICE" "$QUILLON_TEACHER_SECRET" "$@"
}

# walk_lesson: enters the running lesson from its card on the map, lets the scripted teacher
# move the student's tile, award trophies and end the lesson, and confirms the end notice after a
# press beside it.
walk_lesson() {
  # The lesson running now is the fourth card; its enter button sits under it.
  click_at 1068 688
  wait_for_log 'CQuillonClassWindow::JoinClass_Open' 30
  local lesson_window=""
  for _ in $(seq 1 100); do
    lesson_window=$(xdotool search --onlyvisible --name 'Vantor教室' 2>/dev/null | tail -n1 || true)
    [ -n "$lesson_window" ] && break
    sleep 0.1
  done
  [ -n "$lesson_window" ] || { echo "walk: the lesson window never appeared" >&2; return 1; }
  echo "walk: lesson window drawn at $(window_scale "$lesson_window"), geometry $(window_geometry "$lesson_window")"
  wait_for_log 'onInitClass' 90
  sleep 2
  shot lesson

  local classroom student
  classroom=$(teacher classroom)
  student=$(teacher state "$classroom" | python3 -c 'import json, sys; print(json.load(sys.stdin)["students"][0]["studentId"])')
  teacher script "$classroom" "[{\"afterMs\": 0, \"command\": {\"method\": \"ReceiveSingleMsg\", \"msg\": {\"type\": \"SetVideoPos\", \"target\": $student, \"x\": 860, \"y\": 420, \"width\": 260, \"height\": 146}}}]"
  wait_for_log 'CVideoView:: ReceiveSingleMsg:' 30
  sleep 1
  shot tile-moved
  # With live sound, a second of what the speaker plays: the scripted teacher's tone.
  if [ -n "${QUILLON_MEDIA_NET:-}" ]; then
    timeout 1.5 parecord --device=@DEFAULT_MONITOR@ --raw --format=s16le --channels=1 --rate=16000 \
      "$QUILLON_SHOTS/lesson-sound.raw" || true
  fi
  teacher script "$classroom" "[{\"afterMs\": 0, \"command\": {\"method\": \"ReceiveSingleMsg\", \"msg\": {\"type\": \"AddTrophy\", \"target\": $student}}}]"
  wait_for_log 'CTrophyWidget:: setTrophyData:' 30
  sleep 0.5
  shot trophy
  # With live video the tiles go on showing it under the trophy: the teacher's in her corner and
  # the student's own, moved to the page's middle beside the cup.
  if [ -n "${QUILLON_MEDIA_NET:-}" ]; then
    local trophy_shot
    trophy_shot=$(printf '%s/%02d-trophy.png' "$QUILLON_SHOTS" "$walk_step")
    shows_test_picture "$trophy_shot" "$lesson_window" 1140 70 280 230 ||
      { echo "walk: the teacher's tile is not seen under the trophy" >&2; return 1; }
    shows_test_picture "$trophy_shot" "$lesson_window" 860 420 260 146 ||
      { echo "walk: the student's own tile is not seen under the trophy" >&2; return 1; }
    echo "walk: the live tiles are seen under the trophy"
  fi
  sleep 3
  teacher script "$classroom" '[{"afterMs": 0, "command": {"method": "AddAllTrophy"}}]'
  wait_for_log 'onAddAllTrophy' 30
  sleep 3
  shot trophies-for-everyone
  teacher script "$classroom" '[{"afterMs": 0, "command": {"method": "Close", "model": 2}}]'
  wait_for_log 'onClose argc:1' 30
  sleep 1.5
  shot lesson-end-notice
  # A press beside the notice leaves it up (and the lesson window with it): only its button, the
  # next step, ends the lesson.
  click_at 40 770 "$lesson_window"
  sleep 1
  shot lesson-end-notice-pressed-beside
  # The notice's OK button, in the lesson window's own coordinates; pressed again while the
  # window stays, since a busy machine may show the notice after the first press.
  for _ in 1 2 3; do
    click_at 720 445 "$lesson_window" 2>/dev/null || true
    for _ in $(seq 1 40); do
      xdotool search --onlyvisible --name 'Vantor教室' >/dev/null 2>&1 || break 2
      sleep 0.1
    done
  done
  if xdotool search --onlyvisible --name 'Vantor教室' >/dev/null 2>&1; then
    echo "walk: the lesson window stayed after the end notice" >&2
    return 1
  fi
  sleep 1
  shot back-on-the-map
}
