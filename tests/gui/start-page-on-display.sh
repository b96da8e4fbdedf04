#!/usr/bin/env bash
# The desktop program itself on a display (run under Xvfb): started without an address it shows
# its start page, and so loads the web engine's library and makes the graphics context the
# engine's views share. It must go on running with the page shown, and the engine must find that
# context (else it warns and draws without the graphics stack). With "without-opengl" the display
# offers no OpenGL (as an X server without GLX): the page is then drawn in software, and the
# program must still go on running.
#   start-page-on-display.sh PROGRAM [without-opengl]
set -euo pipefail
program=$1
mode=${2:-}
[ "$mode" != without-opengl ] || export QT_XCB_GL_INTEGRATION=none
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" XDG_DATA_HOME="$work/home/.local/share"
mkdir -p "$HOME"
"$program" -NoSplash >"$work/out.txt" 2>&1 &
pid=$!
loaded=
for _ in $(seq 1 300); do
  grep -q 'libtessaly-webengine\.so' "/proc/$pid/maps" 2>/dev/null && { loaded=1; break; }
  kill -0 "$pid" 2>/dev/null || break
  sleep 0.1
done
# Time for the page to load and be drawn.
[ -z "$loaded" ] || sleep 4
alive=0
kill -0 "$pid" 2>/dev/null && alive=1
kill "$pid" 2>/dev/null || true
wait "$pid" 2>/dev/null || true
fail() { cat "$work/out.txt"; echo "FAIL: $*" >&2; exit 1; }
[ -n "$loaded" ] || fail "the program did not load the web engine's library for its start page"
[ "$alive" -eq 1 ] || fail "the program ended while showing its start page"
if [ "$mode" = without-opengl ]; then
  grep -q "GL Type: disabled" "$work/out.txt" || fail "the display was expected to offer no OpenGL"
  echo "start page shown on a display without OpenGL"
  exit 0
fi
! grep -q "OpenGL context creation failed" "$work/out.txt" || fail "the web engine found no shared graphics context"
! grep -q "initialized from a plugin" "$work/out.txt" || fail "the web engine warned of its late loading"
grep -q "GL Type: desktop" "$work/out.txt" || fail "the web engine does not draw through the graphics stack"
echo "start page shown with the web engine drawing through OpenGL"
