#!/usr/bin/env bash
# Times `make test` as CI runs it: a fresh clone of this repository's committed HEAD, no compiler
# cache, limited to a few cores (2 by default), then prints the duration of each phase.
#   scripts/mesurer-test.sh [--coeurs 6,7] [--depot <repository>] [--dossier <clone folder>] [--garder]
# --coeurs: the CPUs the run is pinned to (taskset list); JOBS is the number of CPUs listed.
set -euo pipefail
racine=$(cd "$(dirname "$0")/.." && pwd)
coeurs=0,1
depot=$racine
dossier=""
garder=0
while [ $# -gt 0 ]; do
  case $1 in
    --coeurs) coeurs=$2; shift 2 ;;
    --depot) depot=$2; shift 2 ;;
    --dossier) dossier=$2; shift 2 ;;
    --garder) garder=1; shift ;;
    *) echo "option inconnue : $1" >&2; exit 2 ;;
  esac
done

# The number of CPUs in a list such as "6,7" or "0-3,6".
jobs=0
IFS=, read -ra morceaux <<<"$coeurs"
for m in "${morceaux[@]}"; do
  if [[ $m =~ ^([0-9]+)-([0-9]+)$ ]]; then
    jobs=$(( jobs + BASH_REMATCH[2] - BASH_REMATCH[1] + 1 ))
  elif [[ $m =~ ^[0-9]+$ ]]; then
    jobs=$(( jobs + 1 ))
  else
    echo "liste de cœurs illisible : $coeurs" >&2; exit 2
  fi
done

[ -n "$dossier" ] || dossier=$(mktemp -d /tmp/mesure-XXXXXX)
rm -rf "$dossier"
git clone -q "$depot" "$dossier"
echo "clone de $(git -C "$dossier" rev-parse --short HEAD) dans $dossier ; cœurs $coeurs, JOBS=$jobs, sans ccache"
journal=$dossier.log
debut=$(date +%s)
statut=0
(cd "$dossier" && CCACHE_DISABLE=1 JOBS=$jobs taskset -c "$coeurs" make test JOBS="$jobs") >"$journal" 2>&1 || statut=$?
fin=$(date +%s)
echo "make test : statut $statut en $(( (fin - debut) / 60 )) min $(( (fin - debut) % 60 )) s (journal : $journal)"
bash "$racine/scripts/durees.sh" "$dossier/build/durees.txt" || true
grep -E '^[0-9]+% tests passed|tests failed out of' "$journal" || true
[ "$garder" = 1 ] || [ "$statut" != 0 ] || rm -rf "$dossier"
exit "$statut"
