#!/usr/bin/env bash
# Runs one end-to-end test program on an X screen of its own (Xvfb), then stops the screen.
# The active window and the stacking of windows belong to a display: test programs that share one
# take focus from each other, and a window one program raises can cover another program's window.
# Xvfb picks a free display number itself (-displayfd), so programs started side by side never race
# for one. Without Xvfb the program runs on the display it was given. A first argument
# --screen=WIDTHxHEIGHTxDEPTH gives the screen another size than 1600x1000x24.
set -uo pipefail
screen=1600x1000x24
if [[ "${1:-}" == --screen=* ]]; then
  screen=${1#--screen=}
  shift
fi
if ! command -v Xvfb >/dev/null; then
  exec "$@"
fi
folder=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$folder/display" 2>"$folder/log" &
server=$!
stop() {
  kill "$server" 2>/dev/null
  wait "$server" 2>/dev/null
  rm -rf "$folder"
}
trap stop EXIT
# Xvfb writes the number once it accepts connections.
for _ in $(seq 400); do
  number=$(head -n1 "$folder/display" 2>/dev/null)
  [ -n "$number" ] && break
  if ! kill -0 "$server" 2>/dev/null; then
    echo "Xvfb did not start:" >&2
    cat "$folder/log" >&2
    exit 1
  fi
  sleep 0.05
done
if [ -z "$number" ]; then
  echo "Xvfb gave no display number within 20 s" >&2
  exit 1
fi
DISPLAY=":$number" "$@"
