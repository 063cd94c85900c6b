#!/usr/bin/env bash
# Runs every benchmark script of bench/*/lancer.sh with the benchmark build folder. A script
# that fails does not stop the others: its status is printed on a line of its own and in the
# closing list, and the run ends with status 1.
set -uo pipefail
build=$(cd "${1:-build/bench}" && pwd)
cd "$(dirname "$0")"
statut=0
echecs=()
debut_tout=$SECONDS
for script in */lancer.sh; do
  [ -f "$script" ] || continue
  nom=${script%/lancer.sh}
  echo "== $nom"
  debut=$SECONDS
  code=0
  bash "$script" "$build" || code=$?
  echo "-- $nom : $((SECONDS - debut)) s"
  if [ "$code" -ne 0 ]; then
    echo "ÉCHEC : $nom (statut $code)"
    echecs+=("$nom")
    statut=1
  fi
done
echo "== bancs : $((SECONDS - debut_tout)) s, ${#echecs[@]} en échec${echecs:+ : ${echecs[*]}}"
exit $statut
