#!/usr/bin/env bash
# Extraction of a 1 GiB LZMA2 7z of mixed files on one thread: the engine beside
# `7zz x -mmt=1` of the same archive, in the same run. Usage: lancer.sh <bench build folder> [MiB]
set -euo pipefail
source "$(dirname "$0")/../commun/outils.sh"
build=$(cd "${1:?dossier de build du banc}" && pwd)
taille_mio=${2:-1024}
exe=$(trouver_exe "$build" bench_archives_extraire)
exiger_outils 7zz python3 awk

travail=$(mktemp -d "${TMPDIR:-/tmp}/banc-7z.XXXXXX")
trap 'rm -rf "$travail"' EXIT

donnees_mixtes "$travail/donnees" "$taille_mio" 11
octets=$(du -sb "$travail/donnees" | cut -f1)
( cd "$travail" && 7zz a -bd -t7z -m0=LZMA2 -mx=5 -mmt=3 donnees.7z donnees > /dev/null )
rm -rf "$travail/donnees"
cat "$travail/donnees.7z" > /dev/null  # both read it from the page cache
sync

s_7zz=$(chrono 7zz x -bd -mmt=1 -o"$travail/x-7zz" "$travail/donnees.7z")
rm -rf "$travail/x-7zz"; sync
s_nous=$(chrono "$exe" "$travail/donnees.7z" "$travail/x-zizuze")
rm -rf "$travail/x-zizuze"

printf '%-28s %10s %10s\n' outil secondes "Mo/s"
for ligne in "7zz x -mmt=1, puis sync:$s_7zz" "zizuze, ouvrir+extraire:$s_nous"; do
  outil=${ligne%%:*}; s=${ligne#*:}
  awk -v o="$outil" -v s="$s" -v n="$octets" 'BEGIN { printf "%-28s %10.2f %10.1f\n", o, s, n / 1000000 / s }'
done
awk -v a="$s_nous" -v b="$s_7zz" 'BEGIN { printf "rapport zizuze / 7zz : %.2f\n", a / b }'
