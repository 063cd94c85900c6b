#!/usr/bin/env bash
# durees.sh <file>: the duration of each phase of `make test` recorded by scripts/phase.sh,
# in the order the phases run, with the total.
set -euo pipefail
fichier=${1:-build/durees.txt}
[ -f "$fichier" ] || { echo "aucune durée enregistrée ($fichier)" >&2; exit 1; }
awk '
  { if (!($1 in s)) ordre[n++] = $1; s[$1] += $2; total += $2 }
  END {
    print "Durées de make test :"
    for (i = 0; i < n; i++) printf "  %-22s %3d min %02d s\n", ordre[i], s[ordre[i]] / 60, s[ordre[i]] % 60
    printf "  %-22s %3d min %02d s\n", "total", total / 60, total % 60
  }' "$fichier"
