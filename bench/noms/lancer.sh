#!/usr/bin/env bash
# Name parser: 100,000 generated release names, ours beside a plain Python regex parse.
set -euo pipefail
build="$1"
ici=$(cd "$(dirname "$0")" && pwd)
noms=$(mktemp)
trap 'rm -f "$noms"' EXIT
nous=$("$build/bench/noms/bench_noms" --ecrire "$noms")
echo "$nous"
pair=$(python3 "$ici/pair_regex.py" "$noms")
echo "$pair"
# Names per second: the field before "noms/s,".
vitesse() { awk '{ for (i = 2; i <= NF; i++) if ($i == "noms/s,") { print $(i - 1); exit } }' <<< "$1"; }
awk -v a="$(vitesse "$nous")" -v b="$(vitesse "$pair")" 'BEGIN { printf "rapport vitesse zizuze / regex Python : %.2f\n", a / b }'
