#!/usr/bin/env bash
# Writes tests/durees_ctest.txt, the durations CTest starts from in a fresh build folder (it
# starts the longest tests first when it knows them), from the output of a whole-suite ctest
# run (the log of `make test` or of scripts/mesurer-test.sh), lines such as
#   "123/255 Test  #10: test_archives_7z ..........   Passed   60.51 sec" (a test's first line
# counts, should the log hold two runs).
# Usage: scripts/durees-tests.sh <ctest output>
set -euo pipefail
journal=${1:?journal de ctest}
racine=$(cd "$(dirname "$0")/.." && pwd)
sortie=$racine/tests/durees_ctest.txt
# CTest's cost file: "<test> <runs> <seconds>" per line, then "---" and the tests that failed.
awk '/Test +#[0-9]+: / && / sec$/ {
       nom = $0; sub(/.*Test +#[0-9]+: /, "", nom); sub(/ .*/, "", nom)
       n = split($0, champs, " "); if (!(nom in d)) d[nom] = champs[n - 1]
     }
     END {for (t in d) printf "%s 1 %s\n", t, d[t]}' "$journal" | sort >"$sortie.tmp"
[ -s "$sortie.tmp" ] || { rm -f "$sortie.tmp"; echo "aucune durée de test dans $journal" >&2; exit 1; }
echo "---" >>"$sortie.tmp"
mv "$sortie.tmp" "$sortie"
echo "$(($(wc -l <"$sortie") - 1)) durées écrites dans $sortie"
