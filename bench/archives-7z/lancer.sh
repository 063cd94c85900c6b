#!/usr/bin/env bash
# Extraction of a 1 GiB LZMA2 7z of mixed files on one thread: the engine beside
# `7zz x -mmt=1` of the same archive, in the same run. The data and the archive are made
# once (the archive's creation takes long on 2 cores) and kept in the bench build folder.
# Usage: lancer.sh <bench build folder> [MiB]
set -euo pipefail
source "$(dirname "$0")/../commun/outils.sh"
build=$(cd "${1:?dossier de build du banc}" && pwd)
taille_mio=${2:-1024}
exe=$(trouver_exe "$build" bench_archives_extraire)
exiger_outils 7zz python3 awk

donnees=$(donnees_en_cache "$build" "$taille_mio" 11)
cache=$(dirname "$donnees")
base=$(basename "$donnees")
octets=$(du -sb "$donnees" | cut -f1)
en_cache "$cache/$base.7z" sh -c 'cd "$1" && 7zz a -bd -t7z -m0=LZMA2 -mx=5 "$0" "$2" > /dev/null' \
  "$cache/$base.7z.tmp" "$cache" "$base"

travail=$(mktemp -d "${TMPDIR:-/tmp}/banc-7z.XXXXXX")
trap 'rm -rf "$travail"' EXIT
cat "$cache/$base.7z" > /dev/null  # both read it from the page cache
sync

s_7zz=$(chrono 7zz x -bd -mmt=1 -o"$travail/x-7zz" "$cache/$base.7z")
rm -rf "$travail/x-7zz"; sync
s_nous=$(chrono "$exe" "$cache/$base.7z" "$travail/x-zizuze")
rm -rf "$travail/x-zizuze"

printf '%-28s %10s %10s\n' outil secondes "Mo/s"
for ligne in "7zz x -mmt=1, puis sync:$s_7zz" "zizuze, puis sync:$s_nous"; do
  outil=${ligne%%:*}; s=${ligne#*:}
  awk -v o="$outil" -v s="$s" -v n="$octets" 'BEGIN { printf "%-28s %10.2f %10.1f\n", o, s, n / 1000000 / s }'
done
rapport "zizuze / 7zz" "$s_nous" "$s_7zz"
