#!/usr/bin/env bash
# durees.sh <file>: the duration of each phase of `make test` recorded by scripts/phase.sh,
# in the order the phases started to be recorded, with the total. Phases may overlap (the
# optimised build runs beside the tests), so the total is the time between the "@debut" and
# "@fin" marks `make test` writes, or until now when the run stopped before its end.
set -euo pipefail
fichier=${1:-build/durees.txt}
[ -f "$fichier" ] || { echo "aucune durée enregistrée ($fichier)" >&2; exit 1; }
awk -v maintenant="$(date +%s)" '
  $1 == "@debut" { debut = $2; next }
  $1 == "@fin" { fin = $2; next }
  { if (!($1 in s)) ordre[n++] = $1; s[$1] += $2; somme += $2 }
  END {
    print "Durées de make test :"
    for (i = 0; i < n; i++) printf "  %-22s %3d min %02d s\n", ordre[i], s[ordre[i]] / 60, s[ordre[i]] % 60
    if (debut == "") total = somme; else total = (fin == "" ? maintenant : fin) - debut
    printf "  %-22s %3d min %02d s%s\n", "total", total / 60, total % 60, (debut != "" && fin == "") ? " (arrêté avant la fin)" : ""
  }' "$fichier"
