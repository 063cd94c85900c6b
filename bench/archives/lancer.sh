#!/usr/bin/env bash
# Extraction of a 1 GiB tar.zst and tar.gz of mixed files: the engine beside `bsdtar -xf`
# of the same archive, in the same run. The data and archives are made once and kept in the
# bench build folder. Every side is timed as a whole process followed by the flush of the
# destination's file system, with the machine's dirty pages written before each. Usage: lancer.sh <bench build folder> [MiB]
set -euo pipefail
source "$(dirname "$0")/../commun/outils.sh"
build=$(cd "${1:?dossier de build du banc}" && pwd)
taille_mio=${2:-1024}
exe=$(trouver_exe "$build" bench_archives_extraire)
exiger_outils bsdtar tar zstd gzip python3 awk

donnees=$(donnees_en_cache "$build" "$taille_mio" 7)
cache=$(dirname "$donnees")
base=$(basename "$donnees")
tars_en_cache "$donnees"
octets=$(du -sb "$donnees" | cut -f1)

espace_prive banc-archives
sync

printf '%-16s %-26s %10s %10s\n' archive outil secondes "Mo/s"
statut=0
for suffixe in tar.zst tar.gz; do
  archive="$cache/$base.$suffixe"
  cat "$archive" > /dev/null  # both read it from the page cache
  mkdir -p "$travail/x-bsdtar"
  s_bsdtar=$(chrono "$travail" bsdtar -xf "$archive" -C "$travail/x-bsdtar")
  rm -rf "$travail/x-bsdtar"
  # Opened as the application opens an archive for a whole extraction: a tar is read once.
  s_nous=$(chrono "$travail" "$exe" "$archive" "$travail/x-zizuze") || { statut=1; continue; }
  rm -rf "$travail/x-zizuze"
  for ligne in "bsdtar -xf, puis syncfs:$s_bsdtar" "zizuze, puis syncfs:$s_nous"; do
    outil=${ligne%%:*}; s=${ligne#*:}
    awk -v a="$suffixe" -v o="$outil" -v s="$s" -v n="$octets" 'BEGIN { printf "%-16s %-26s %10.2f %10.1f\n", a, o, s, n / 1000000 / s }'
  done
  rapport "zizuze / bsdtar ($suffixe)" "$s_nous" "$s_bsdtar"
done
exit $statut
