#!/usr/bin/env bash
# SPDX-License-Identifier: Apache-2.0
# Renders PulseView's screen with a sigrok session file open into a PNG, on
# a virtual X server, so that a session the program wrote can be looked at
# where there is no display:
#
#     tools/pulseview_screen.sh run.sr run-pulseview.png
#
# Needs Debian's pulseview, xvfb, xauth, x11-apps (xwd) and imagemagick
# (convert). PulseView is given a few seconds to draw, and the whole run has
# a deadline of a minute.
set -euo pipefail
if [ "$#" -ne 2 ]; then
    echo "usage: $0 SESSION.sr OUT.png" >&2
    exit 2
fi
session="$(realpath "$1")"
out="$(realpath -m "$2")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
cat > "$work/shot.sh" <<'SHOT'
#!/usr/bin/env bash
pulseview "$1" > "$3/pulseview.log" 2>&1 &
viewer=$!
sleep "${VELTRANE_PULSEVIEW_WAIT:-8}"
xwd -root -silent > "$3/screen.xwd"
kill "$viewer" 2>/dev/null || true
convert "xwd:$3/screen.xwd" "$2"
SHOT
chmod +x "$work/shot.sh"
timeout 60 xvfb-run -a -s "-screen 0 1280x800x24" "$work/shot.sh" "$session" "$out" "$work"
echo "$out"
