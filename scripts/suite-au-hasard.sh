#!/usr/bin/env bash
# The whole suite of a build, in a random order, at twice as many parallel tests as there are
# cores (those this process may use: under taskset, the pinned ones), as many times in a row as
# asked: a test that leans on another, on the order or on a machine-wide resource (a fixed port,
# a display, a bus name, a path) fails here sooner or later.
#   scripts/suite-au-hasard.sh [--build <folder>] [--fois <n>] [--jobs <n>] [-- <ctest options>...]
# --build: the build folder (build/test); --fois: the number of runs (1); --jobs: the parallel
# tests (twice the cores). Each run's output goes to <build>/suite-au-hasard-<k>.log; the status
# is 0 when every run passed.
set -uo pipefail
racine=$(cd "$(dirname "$0")/.." && pwd)
build=$racine/build/test
fois=1
jobs=$((2 * $(nproc)))
usage() { sed -n '6,9s/^# \{0,1\}//p' "$0"; }
while [ $# -gt 0 ]; do
  case $1 in
    --build) build=$(realpath -m "${2:?--build : dossier manquant}"); shift 2 ;;
    --fois) fois=${2:?--fois : nombre manquant}; shift 2 ;;
    --jobs) jobs=${2:?--jobs : nombre manquant}; shift 2 ;;
    --) shift; break ;;
    -h|--help) usage; exit 0 ;;
    *) echo "option inconnue : $1" >&2; usage >&2; exit 2 ;;
  esac
done
for n in "$fois" "$jobs"; do
  [[ $n =~ ^[1-9][0-9]*$ ]] || { echo "nombre invalide : $n" >&2; exit 2; }
done
[ -f "$build/CTestTestfile.cmake" ] || { echo "pas de suite de tests dans $build (construis-la d'abord)" >&2; exit 2; }

echecs=0
for k in $(seq "$fois"); do
  journal=$build/suite-au-hasard-$k.log
  echo "== passage $k/$fois : ctest -j $jobs --schedule-random (journal : $journal)"
  ctest --test-dir "$build" -j "$jobs" --schedule-random --timeout 900 --output-on-failure "$@" >"$journal" 2>&1
  statut=$?
  grep -E '^[0-9]+% tests passed' "$journal" || echo "ctest n'a pas fini (statut $statut)"
  sed -n '/^The following tests FAILED:/,$p' "$journal" | grep -E '^\s+[0-9]+ - ' || true
  [ $statut -eq 0 ] || echecs=$((echecs + 1))
done
echo "$((fois - echecs))/$fois passage(s) sans échec"
[ $echecs -eq 0 ]
