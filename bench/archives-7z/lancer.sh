#!/usr/bin/env bash
# Extraction of a 1 GiB LZMA2 7z of mixed files, the engine beside 7zz on the same archive in
# the same run, like with like: both on one processor (`7zz x -mmt=1`), then both with their
# default threads (`7zz x`). The archive is made as users make theirs, with 7zz's default
# settings (LZMA2, level 5, its threads cutting the stream into blocks). The data and the
# archive are made once (the creation takes long on 2 cores) and kept in the bench build
# folder. Every side is timed as a whole process followed by the flush of the destination's
# file system, with the machine's dirty pages written before each. Last, the engine's LZMA2 decoder alone beside liblzma on the archive's stream.
# Usage: lancer.sh <bench build folder> [MiB]
set -euo pipefail
source "$(dirname "$0")/../commun/outils.sh"
build=$(cd "${1:?dossier de build du banc}" && pwd)
taille_mio=${2:-1024}
exe=$(trouver_exe "$build" bench_archives_extraire)
decodeur=$(trouver_exe "$build" bench_lzma_decodeur)
exiger_outils 7zz python3 awk taskset

donnees=$(donnees_en_cache "$build" "$taille_mio" 11)
cache=$(dirname "$donnees")
base=$(basename "$donnees")
octets=$(du -sb "$donnees" | cut -f1)
en_cache "$cache/$base.7z" sh -c 'cd "$1" && 7zz a -bd -t7z -m0=LZMA2 -mx=5 "$0" "$2" > /dev/null' \
  "$cache/$base.7z.tmp" "$cache" "$base"

espace_prive banc-7z
cat "$cache/$base.7z" > /dev/null  # both read it from the page cache
sync

# The first processor this script may run on, for the one-processor pair.
un_cpu=$(awk '/^Cpus_allowed_list/ { split($2, p, /[-,]/); print p[1] }' /proc/self/status)

ligne() { awk -v o="$1" -v s="$2" -v n="$octets" 'BEGIN { printf "%-36s %10.2f %10.1f\n", o, s, n / 1000000 / s }'; }
printf '%-36s %10s %10s\n' outil secondes "Mo/s"

s_7zz=$(chrono "$travail" taskset -c "$un_cpu" 7zz x -bd -mmt=1 -o"$travail/x-7zz" "$cache/$base.7z")
ligne "7zz x -mmt=1, un processeur, syncfs" "$s_7zz"
rm -rf "$travail/x-7zz"
s_nous=$(chrono "$travail" taskset -c "$un_cpu" "$exe" "$cache/$base.7z" "$travail/x-zizuze")
ligne "zizuze, un processeur, syncfs" "$s_nous"
rm -rf "$travail/x-zizuze"
rapport "zizuze / 7zz (un fil)" "$s_nous" "$s_7zz"

s_7zz=$(chrono "$travail" 7zz x -bd -o"$travail/x-7zz" "$cache/$base.7z")
ligne "7zz x, fils par défaut, syncfs" "$s_7zz"
rm -rf "$travail/x-7zz"
s_nous=$(chrono "$travail" "$exe" "$cache/$base.7z" "$travail/x-zizuze")
ligne "zizuze, fils par défaut, syncfs" "$s_nous"
rm -rf "$travail/x-zizuze"
rapport "zizuze / 7zz (fils par défaut)" "$s_nous" "$s_7zz"

# The decoder alone, on one processor, beside liblzma in the same process.
taskset -c "$un_cpu" "$decodeur" "$cache/$base.7z" > "$travail/decodeur"
s_nous=$(awk '$1 == "nous" { print $2 }' "$travail/decodeur")
s_liblzma=$(awk '$1 == "liblzma" { print $2 }' "$travail/decodeur")
printf '%-36s %10.2f\n' "décodeur LZMA2 seul (processeur)" "$s_nous" "liblzma seul (processeur)" "$s_liblzma"
rapport "décodeur LZMA2 / liblzma (un fil)" "$s_nous" "$s_liblzma"
