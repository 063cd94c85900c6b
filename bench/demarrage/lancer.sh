#!/usr/bin/env bash
# Time from process start to the main window's first page load on a local site, beside
# headless Chromium loading the same page, in one run on one X server and one session bus.
set -euo pipefail
build="$1"
ici=$(cd "$(dirname "$0")" && pwd)
prog="$build/bin/brenza-desktop"
navigateur=$(command -v chromium || true)
if [ -z "$navigateur" ]; then
  echo "chromium absent : lancez scripts/installer-dependances.sh --banc" >&2
  exit 1
fi
commande=(dbus-run-session -- python3 "$ici/demarrage.py" "$prog" "$navigateur")
if [ -n "${DISPLAY:-}" ]; then
  exec "${commande[@]}"
fi
exec xvfb-run -a -s "-screen 0 1920x1080x24" "${commande[@]}"
