#!/usr/bin/env bash
# Name parser: 100,000 generated release names, ours beside a plain Python regex parse.
set -euo pipefail
build="$1"
ici=$(cd "$(dirname "$0")" && pwd)
noms=$(mktemp)
trap 'rm -f "$noms"' EXIT
"$build/bench/noms/bench_noms" --ecrire "$noms"
if command -v python3 >/dev/null; then
  python3 "$ici/pair_regex.py" "$noms"
fi
