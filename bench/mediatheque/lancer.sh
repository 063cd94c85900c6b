#!/usr/bin/env bash
# Media library cache (20,000 videos): load and save, ours beside Python's json.
# $1: the benchmark build folder.
set -euo pipefail
build=$1
ici=$(cd "$(dirname "$0")" && pwd)
prog="$build/bench/mediatheque/bench_mediatheque_cache"
travail=$(mktemp -d)
trap 'rm -rf "$travail"' EXIT
fichier="$travail/mediatheque-cache.json"
"$prog" generer "$fichier" 20000
echo "cache de 20 000 vidéos : $(($(stat -c %s "$fichier") / 1024)) Kio"

# Best time of three runs, with that run's peak memory.
meilleur() {
  local best="" ligne
  for _ in 1 2 3; do
    ligne=$("$@")
    if [ -z "$best" ] || awk -v a="${ligne%% *}" -v b="${best%% *}" 'BEGIN{exit !(a<b)}'; then best=$ligne; fi
  done
  echo "$best"
}
printf '%-12s %-8s %12s %14s\n' opération outil "temps (ms)" "pic (Kio)"
for op in charger enregistrer; do
  read -r t m <<<"$(meilleur "$prog" "$op" "$fichier")"
  printf '%-12s %-8s %12s %14s\n' "$op" zizuze "$t" "$m"
  read -r tp mp <<<"$(meilleur python3 "$ici/cache_python.py" "$op" "$fichier")"
  printf '%-12s %-8s %12s %14s\n' "$op" python "$tp" "$mp"
  awk -v o="$op" -v a="$t" -v b="$tp" 'BEGIN { printf "rapport temps cache (%s) zizuze / python : %.2f\n", o, a / b }'
done
# Both sides write the same bytes.
statut=0
cmp -s "$travail/sortie-cpp/mediatheque-cache.json" "$travail/sortie-python.json" && echo "sorties identiques" || { echo "ÉCHEC : sorties différentes"; statut=1; }

# The catalogue rebuild and the analysis pass (their own scripts): one failing does not keep
# the other from running, and says so.
for partie in catalogue analyse; do
  echo
  bash "$ici/$partie.sh" "$build" || { echo "ÉCHEC : médiathèque, $partie (statut $?)"; statut=1; }
done
exit $statut
