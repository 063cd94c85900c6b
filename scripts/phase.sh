#!/usr/bin/env bash
# phase.sh <phase> <command>...: runs one phase of `make test`, prints how long it took and,
# when ZIZUZE_DUREES names a file, adds "<phase> <seconds>" to it for scripts/durees.sh.
set -uo pipefail
phase=$1
shift
debut=$(date +%s%N)
"$@"
statut=$?
fin=$(date +%s%N)
secondes=$(( (fin - debut) / 1000000000 ))
printf '== %s : %d min %02d s\n' "$phase" $((secondes / 60)) $((secondes % 60))
if [ -n "${ZIZUZE_DUREES:-}" ]; then
  mkdir -p "$(dirname "$ZIZUZE_DUREES")"
  echo "$phase $secondes" >>"$ZIZUZE_DUREES"
fi
exit $statut
