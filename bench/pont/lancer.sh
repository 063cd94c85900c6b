#!/usr/bin/env bash
# Round trips through the page bridge (version_pelto, then 16 MiB of raw bytes each way)
# beside fetch() of the same bytes from a loopback HTTP server, in one WebKit page.
set -euo pipefail
build="$1"
prog="$build/bench/pont/bench_pont"
if [ -n "${DISPLAY:-}" ]; then
  exec "$prog"
fi
exec xvfb-run -a -s "-screen 0 1920x1080x24" "$prog"
