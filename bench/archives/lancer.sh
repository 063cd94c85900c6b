#!/usr/bin/env bash
# Extraction of a 1 GiB tar.zst and tar.gz of mixed files: the engine beside `bsdtar -xf`
# of the same archive, in the same run. Usage: lancer.sh <bench build folder> [MiB]
set -euo pipefail
source "$(dirname "$0")/../commun/outils.sh"
build=$(cd "${1:?dossier de build du banc}" && pwd)
taille_mio=${2:-1024}
exe=$(trouver_exe "$build" bench_archives_extraire)
exiger_outils bsdtar tar zstd gzip python3 awk

travail=$(mktemp -d "${TMPDIR:-/tmp}/banc-archives.XXXXXX")
trap 'rm -rf "$travail"' EXIT

donnees_mixtes "$travail/donnees" "$taille_mio" 7
( cd "$travail" && tar -cf donnees.tar donnees )
zstd -q -T0 -3 "$travail/donnees.tar" -o "$travail/donnees.tar.zst"
gzip -6 -c "$travail/donnees.tar" > "$travail/donnees.tar.gz"
octets=$(du -sb "$travail/donnees" | cut -f1)
rm -rf "$travail/donnees" "$travail/donnees.tar"
sync

printf '%-16s %-26s %10s %10s\n' archive outil secondes "Mo/s"
statut=0
for archive in donnees.tar.zst donnees.tar.gz; do
  cat "$travail/$archive" > /dev/null  # both read it from the page cache
  mkdir -p "$travail/x-bsdtar"
  s_bsdtar=$(chrono bsdtar -xf "$travail/$archive" -C "$travail/x-bsdtar")
  rm -rf "$travail/x-bsdtar"; sync
  sortie=$("$exe" "$travail/$archive" "$travail/x-zizuze") || { statut=1; continue; }
  s_nous=$(echo "$sortie" | cut -d' ' -f1)
  # The engine lists the archive when it opens it (one more pass of decompression), then
  # extracts; the second figure is the extraction alone.
  s_extraction=$(echo "$sortie" | awk '{ printf "%.3f", $1 - $4 }')
  rm -rf "$travail/x-zizuze"; sync
  for ligne in "bsdtar -xf, puis sync:$s_bsdtar" "zizuze, ouvrir+extraire:$s_nous" "zizuze, extraire seul:$s_extraction"; do
    outil=${ligne%%:*}; s=${ligne#*:}
    awk -v a="$archive" -v o="$outil" -v s="$s" -v n="$octets" 'BEGIN { printf "%-16s %-26s %10.2f %10.1f\n", a, o, s, n / 1000000 / s }'
  done
done
exit $statut
