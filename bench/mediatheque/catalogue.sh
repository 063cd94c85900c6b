#!/usr/bin/env bash
# Catalogue rebuild of a 20,000-video library. No outside program does the same work (titles,
# series, views and objects derived from the walked folders and the probes), so the row has
# no peer: Python reading and writing the same snapshot JSON is shown as a floor only (the
# rebuild's last step alone), and its ratio says so. $1: the benchmark build folder.
set -euo pipefail
build=$1
ici=$(cd "$(dirname "$0")" && pwd)
prog="$build/bench/mediatheque/bench_mediatheque_catalogue"
travail=$(mktemp -d)
trap 'rm -rf "$travail"' EXIT
printf '%-10s %12s %14s %22s\n' outil "temps (ms)" "pic (Kio)" "verrou tenu max (ms)"
read -r t m v <<<"$("$prog" "$travail/instantane.json" 20000 2>"$travail/journal.txt")"
# The rebuild's own start and end lines would break the table; anything else is shown.
grep -v '^médiathèque : reconstruction du catalogue' "$travail/journal.txt" >&2 || true
printf '%-10s %12s %14s %22s\n' zizuze "$t" "$m" "$v"
echo "instantané : $(($(stat -c %s "$travail/instantane.json") / 1024)) Kio"
read -r tp mp <<<"$(python3 "$ici/catalogue_python.py" "$travail/instantane.json" "$travail/python.json")"
printf '%-10s %12s %14s\n' "python (plancher)" "$tp" "$mp"
echo "catalogue : pas de pair qui reconstruise les mêmes enregistrements ; python ne fait que relire et réécrire l'instantané"
awk -v a="$t" -v b="$tp" 'BEGIN { printf "rapport temps catalogue zizuze / plancher python (json de l instantané seul, pas un pair) : %.2f\n", a / b }'
# Same value on both sides (Python escapes nothing more: ensure_ascii off, keys sorted).
cmp -s "$travail/instantane.json" "$travail/python.json" && echo "sorties identiques" || { echo "sorties différentes"; exit 1; }
