#!/usr/bin/env bash
# pelto-view under a virtual display: a click and typed text leave it as Windows messages and change the
# page, a resized window resizes the texture, a confirm is answered in the window, and bad input ends it with
# one line and no process left.
# Usage: view_test.sh PELTO_VIEW PAGES_FOLDER
set -euo pipefail
view=$1 pages=$2

work=$(mktemp -d)
xvfb=0 viewer=0
cleanup() {
    if ((viewer)); then
        kill "$viewer" 2>/dev/null || true
        wait "$viewer" 2>/dev/null || true
    fi
    if ((xvfb)); then
        kill "$xvfb" 2>/dev/null || true
        wait "$xvfb" 2>/dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
fail() {
    echo "FAIL: $*" >&2
    echo "--- pelto-view's output" >&2
    cat "$work/view.out" "$work/view.err" >&2 2>/dev/null || true
    exit 1
}
# wait_until SECONDS COMMAND...: polls COMMAND until it succeeds; false when it never did.
wait_until() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@" >/dev/null 2>&1; do
        ((SECONDS < deadline)) || return 1
        sleep 0.2
    done
}
# wait_for DESCRIPTION SECONDS COMMAND...: the same, failing the test with DESCRIPTION.
wait_for() {
    local what=$1
    shift
    wait_until "$@" || fail "$what"
}
# finish PID WHAT: the exit status of PID, which must end within a minute; else it is killed and the test
# fails with WHAT.
finish() {
    local status=0 watchdog
    (sleep 60 && kill -KILL "$1") >/dev/null 2>&1 &
    watchdog=$!
    wait "$1" || status=$?
    kill "$watchdog" 2>/dev/null || true
    wait "$watchdog" 2>/dev/null || true
    ((status != 137)) || fail "$2"
    return "$status"
}
printed() { grep -qF -- "$1" "$work/view.out"; }
# pixel X Y: the colour of the window's pixel as "R,G,B".
pixel() {
    import -window "$window" "$work/window.png" 2>/dev/null &&
        convert "$work/window.png" -format '%[fx:int(255*p{'"$1,$2"'}.r)],%[fx:int(255*p{'"$1,$2"'}.g)],%[fx:int(255*p{'"$1,$2"'}.b)]' info:
}
# is_colour X Y R G B: the pixel is within 40 of the colour in every channel.
near() { (($1 - $2 > -40 && $1 - $2 < 40)); }
is_colour() {
    local actual r g b
    actual=$(pixel "$1" "$2") || return 1
    IFS=, read -r r g b <<<"$actual"
    near "$r" "$3" && near "$g" "$4" && near "$b" "$5"
}
# left_behind PID: a pelto serving PID, or a Chromium on this test's profile folder, still runs.
left_behind() { pgrep -f -- "--pelto_pid=$1( |\$)" >/dev/null || pgrep -f -- "$work/cache" >/dev/null; }

# libdbus, which SDL loads, leaks at exit in a way no suppression can name; pelto's own leaks are the
# end-to-end tests' business.
export ASAN_OPTIONS=detect_leaks=0${ASAN_OPTIONS:+:$ASAN_OPTIONS}

mkdir -p "$work/config/Talvik"
export XDG_CONFIG_HOME=$work/config XDG_CACHE_HOME=$work/cache
printf 'LogConf=0x10006\nLogFilePath=%s\n' "$work" >"$work/config/Talvik/Pelto.conf"

# Without a display pelto-view stops before it starts pelto.
if env -u DISPLAY -u WAYLAND_DISPLAY "$view" "file://$pages/input.html" >"$work/view.out" 2>"$work/view.err"; then
    fail "pelto-view ran without a display"
fi
grep -q "^pelto-view: no display" "$work/view.err" || fail "no 'no display' line"

# Xvfb keeps no descriptor of ours open: whoever reads this script's output sees its end.
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$work/display" </dev/null >/dev/null 2>&1 &
xvfb=$!
wait_for "Xvfb did not start" 30 test -s "$work/display"
export DISPLAY=:$(cat "$work/display")

# Bad input: one line on stderr, a non-zero exit, and no pelto left for this pelto-view.
bad_input() {
    local expected=$1 pid status=0
    shift
    "$view" "$@" >"$work/view.out" 2>"$work/view.err" &
    pid=$!
    finish "$pid" "pelto-view $* did not end" || status=$?
    ((status != 0)) || fail "pelto-view $* succeeded"
    [ "$(wc -l <"$work/view.err")" -eq 1 ] || fail "pelto-view $* printed more than one line"
    grep -qF -- "$expected" "$work/view.err" || fail "pelto-view $*: expected '$expected'"
    ! left_behind "$pid" || fail "pelto-view $* left a process behind"
}
bad_input "the size must be WxH" "file://$pages/input.html" --size 0x10
bad_input "the size must be WxH" "file://$pages/input.html" --size 20000x10
bad_input "could not start pelto at /nonexistent/pelto" "file://$pages/input.html" --pelto /nonexistent/pelto
bad_input "could not load" "file://$pages/missing.html"

"$view" "file://$pages/input.html" --size 640x400 --verbose >"$work/view.out" 2>"$work/view.err" &
viewer=$!
wait_for "the page did not load" 60 printed "loaded"
printed "texture 640x400" || fail "no 640x400 texture"
wait_for "no pelto-view window" 20 xdotool search --name "^pelto-view"
window=$(xdotool search --name "^pelto-view" | head -1)

# The button's centre is (100, 50) in the window and in the page.
xdotool mousemove --window "$window" 100 50 click 1
wait_for "the click did not leave as WM_LBUTTONDOWN" 10 printed "send WM_LBUTTONDOWN 0x1 0x320064"
wait_for "no WM_LBUTTONUP" 10 printed "send WM_LBUTTONUP 0x0 0x320064"
xdotool type --window "$window" --delay 50 hi
wait_for "typed text did not leave as key messages" 10 printed "send WM_CHAR 0x69 0x170001"
printed "send WM_KEYDOWN 0x48 0x230001" || fail "no WM_KEYDOWN for H with its scan code"
printed "send WM_CHAR 0x68 0x230001" || fail "no WM_CHAR for h"
wait_for "no WM_KEYUP for I" 10 printed "send WM_KEYUP 0x49 0xc0170001"
wait_for "the page did not react to the click and the typing" 20 is_colour 500 300 0 0 255

# The texture follows the window instead of being stretched: right of the text field (x 50 to 350) the
# page's background shows, where a stretched 640-pixel page would still show the field.
xdotool windowsize "$window" 800 500
wait_for "the browser was not resized with the window" 30 printed "texture 800x500"
wait_for "the window does not show the resized texture" 20 eval '! is_colour 370 130 255 255 255'

kill -TERM "$viewer"
finish "$viewer" "pelto-view did not end on SIGTERM" || fail "pelto-view did not end cleanly"
! left_behind "$viewer" || fail "pelto-view left a process behind"
viewer=0

# A confirm is asked in the window itself: the page dimmed under a red Cancel and a green OK button, answered
# by Enter, Escape or a click on a button; neither the keys nor the clicks reach the page meanwhile.
answers() { grep -c "^confirm answered $1" "$work/view.out" || true; }
"$view" "file://$pages/confirm.html" --size 400x300 --verbose >"$work/view.out" 2>"$work/view.err" &
viewer=$!
wait_for "the confirm page did not load" 60 printed "loaded"
wait_for "no pelto-view window for the confirm page" 20 xdotool search --name "^pelto-view"
window=$(xdotool search --name "^pelto-view" | head -1)
ask() {
    xdotool mousemove --window "$window" 100 50 click 1
    wait_for "the page's confirm was not shown" 20 eval '[ "$(grep -c "^dialog 1: Go on?" "$work/view.out")" -eq '"$1"' ]'
}
# The buttons of a 400x300 window: Cancel from x 88 to 188, OK from 212 to 312, y 131 to 168.
ask 1
wait_for "the confirm's OK button is not drawn" 20 is_colour 224 140 40 170 40
is_colour 100 140 200 40 40 || fail "the confirm's Cancel button is not drawn"
xdotool key --window "$window" Return
wait_for "Enter did not answer OK" 20 eval '[ "$(answers OK)" -eq 1 ]'
wait_for "the page did not see OK" 20 is_colour 350 250 0 255 0
ask 2
xdotool key --window "$window" Escape
wait_for "Escape did not answer Cancel" 20 eval '[ "$(answers Cancel)" -eq 1 ]'
wait_for "the page did not see Cancel" 20 is_colour 350 250 255 0 0
ask 3
xdotool mousemove --window "$window" 262 149 click 1
wait_for "a click on OK did not answer OK" 20 eval '[ "$(answers OK)" -eq 2 ]'
wait_for "the page did not see the clicked OK" 20 is_colour 350 250 0 255 0
! printed "send WM_KEYDOWN 0xd " || fail "Enter reached the page while the confirm was open"
! printed "send WM_KEYDOWN 0x1b " || fail "Escape reached the page while the confirm was open"
[ "$(grep -c "^send WM_LBUTTONDOWN" "$work/view.out")" -eq 3 ] || fail "a click on a confirm button reached the page"

kill -TERM "$viewer"
finish "$viewer" "pelto-view did not end on SIGTERM" || fail "pelto-view did not end cleanly"
! left_behind "$viewer" || fail "pelto-view left a process behind"
viewer=0

echo "PASS"
