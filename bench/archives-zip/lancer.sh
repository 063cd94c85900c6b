#!/usr/bin/env bash
# Creation (deflate 6) and extraction of a 1 GiB folder of mixed files as zip: the engine
# beside `7zz a -tzip -mx5` and `7zz x` in the same run (the folder is kept in the bench build
# folder). Every side is timed as a whole process followed by the flush of the destination's
# file system, with the machine's dirty pages written before each. Usage: lancer.sh <bench build folder> [MiB]
set -euo pipefail
source "$(dirname "$0")/../commun/outils.sh"
build=$(cd "${1:?dossier de build du banc}" && pwd)
taille_mio=${2:-1024}
exe=$(trouver_exe "$build" bench_archives_zip)
exiger_outils 7zz python3 awk

# The source folder is made once and kept in the bench build folder.
donnees=$(donnees_en_cache "$build" "$taille_mio" 11)
octets=$(du -sb "$donnees" | cut -f1)
espace_prive banc-zip
sync

ligne() { awk -v o="$1" -v t="$2" -v s="$3" -v n="$octets" 'BEGIN { printf "%-10s %-28s %10.2f %10.1f\n", o, t, s, n / 1000000 / s }'; }

printf '%-10s %-28s %10s %10s\n' operation outil secondes "Mo/s"
find "$donnees" -type f -exec cat {} + > /dev/null  # sources in the page cache for both
s_nous=$(chrono "$travail" "$exe" creer "$donnees" "$travail/nous.zip")
ligne creation "zizuze (deflate 6)" "$s_nous"
s_7zz=$(cd "$(dirname "$donnees")" && chrono "$travail" 7zz a -tzip -mx5 "$travail/7zz.zip" "$(basename "$donnees")")
ligne creation "7zz a -tzip -mx5" "$s_7zz"
ls -l "$travail/nous.zip" "$travail/7zz.zip" | awk '{ printf "  %s : %d octets\n", $NF, $5 }'
rapport "création zizuze / 7zz" "$s_nous" "$s_7zz"
rm -f "$travail/7zz.zip"

# Both extract the same archive (ours), read from the page cache.
cat "$travail/nous.zip" > /dev/null
s_nous=$(chrono "$travail" "$exe" extraire "$travail/nous.zip" "$travail/x-nous")
ligne extraction "zizuze, puis syncfs" "$s_nous"
rm -rf "$travail/x-nous"
s_7zz=$(chrono "$travail" 7zz x -y -o"$travail/x-7zz" "$travail/nous.zip")
ligne extraction "7zz x, puis syncfs" "$s_7zz"
rapport "extraction zizuze / 7zz" "$s_nous" "$s_7zz"
