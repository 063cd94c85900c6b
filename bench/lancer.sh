#!/usr/bin/env bash
# Runs every benchmark script of bench/*/lancer.sh with the benchmark build folder.
set -uo pipefail
build=$(cd "${1:-build/bench}" && pwd)
cd "$(dirname "$0")"
statut=0
for script in */lancer.sh; do
  [ -f "$script" ] || continue
  echo "== ${script%/lancer.sh}"
  bash "$script" "$build" || statut=1
done
exit $statut
