#!/usr/bin/env bash
# Extraction through the archive worker (request on its input, lines on its output, files
# flushed before the final line) of a 1 GiB tar.zst, a 1 GiB tar.gz and a 256 MiB zip of
# mixed files, beside bsdtar and 7zz in the same run; every side timed as a whole process
# followed by the flush of the destination's file system, with the machine's dirty pages
# written before each.
# Usage: lancer.sh <bench build folder> [MiB of the tar archives] [MiB of the zip]
set -euo pipefail
source "$(dirname "$0")/../commun/outils.sh"
build=$(cd "${1:?dossier de build du banc}" && pwd)
taille_tar=${2:-1024}
taille_zip=${3:-256}
exe=$(trouver_exe "$build" bench_archives_travailleur)
exiger_outils bsdtar 7zz tar zstd gzip python3 awk

# Data and archives are made once and kept in the bench build folder (shared with the other
# archive benchmarks); $travail holds links to them and the extracted files.
espace_prive banc-travailleur
donnees=$(donnees_en_cache "$build" "$taille_tar" 7)
cache=$(dirname "$donnees")
base=$(basename "$donnees")
tars_en_cache "$donnees"
octets_tar=$(du -sb "$donnees" | cut -f1)
petit=$(donnees_en_cache "$build" "$taille_zip" 11)
en_cache "$cache/$(basename "$petit").7zz.zip" sh -c 'cd "$1" && 7zz a -tzip -mx5 "$0" "$2" > /dev/null' \
  "$cache/$(basename "$petit").7zz.zip.tmp" "$cache" "$(basename "$petit")"
octets_zip=$(du -sb "$petit" | cut -f1)
ln -s "$cache/$base.tar.zst" "$travail/donnees.tar.zst"
ln -s "$cache/$base.tar.gz" "$travail/donnees.tar.gz"
ln -s "$cache/$(basename "$petit").7zz.zip" "$travail/donnees.zip"
sync

ligne() { awk -v a="$1" -v o="$2" -v s="$3" -v n="$4" 'BEGIN { printf "%-16s %-28s %10.2f %10.1f\n", a, o, s, n / 1000000 / s }'; }
nettoyer() { rm -rf "$travail/x"; }

printf '%-16s %-28s %10s %10s\n' archive outil secondes "Mo/s"
statut=0
for archive in donnees.tar.zst donnees.tar.gz donnees.zip; do
  octets=$octets_tar
  [ "$archive" = donnees.zip ] && octets=$octets_zip
  cat "$travail/$archive" > /dev/null  # every tool reads it from the page cache
  mkdir -p "$travail/x"
  s_bsdtar=$(chrono "$travail" bsdtar -xf "$travail/$archive" -C "$travail/x"); nettoyer
  ligne "$archive" "bsdtar -xf, puis syncfs" "$s_bsdtar" "$octets"
  if [ "$archive" = donnees.zip ]; then
    s_7zz=$(chrono "$travail" 7zz x -y -o"$travail/x" "$travail/$archive"); nettoyer
    ligne "$archive" "7zz x, puis syncfs" "$s_7zz" "$octets"
  fi
  s=$(chrono "$travail" "$exe" "$travail/$archive" "$travail/x") || { statut=1; nettoyer; continue; }
  nettoyer
  ligne "$archive" "zizuze travailleur, syncfs" "$s" "$octets"
  rapport "zizuze travailleur / bsdtar ($archive)" "$s" "$s_bsdtar"
  [ "$archive" = donnees.zip ] && rapport "zizuze travailleur / 7zz ($archive)" "$s" "$s_7zz"
done
exit $statut
