#!/usr/bin/env bash
# Creation (deflate 6) and extraction of a 1 GiB folder of mixed files as zip: the engine
# beside `7zz a -tzip -mx5` and `7zz x` in the same run. Usage: lancer.sh <bench build folder> [MiB]
set -euo pipefail
source "$(dirname "$0")/../commun/outils.sh"
build=$(cd "${1:?dossier de build du banc}" && pwd)
taille_mio=${2:-1024}
exe=$(trouver_exe "$build" bench_archives_zip)
exiger_outils 7zz python3 awk

travail=$(mktemp -d "${TMPDIR:-/tmp}/banc-zip.XXXXXX")
trap 'rm -rf "$travail"' EXIT

donnees_mixtes "$travail/donnees" "$taille_mio" 11
octets=$(du -sb "$travail/donnees" | cut -f1)
sync

ligne() { awk -v o="$1" -v t="$2" -v s="$3" -v n="$octets" 'BEGIN { printf "%-10s %-28s %10.2f %10.1f\n", o, t, s, n / 1000000 / s }'; }

printf '%-10s %-28s %10s %10s\n' operation outil secondes "Mo/s"
cat $(find "$travail/donnees" -type f) > /dev/null  # sources in the page cache for both
s=$("$exe" creer "$travail/donnees" "$travail/nous.zip" | cut -d' ' -f1)
ligne creation "zizuze (deflate 6)" "$s"
s=$(cd "$travail" && chrono 7zz a -tzip -mx5 "$travail/7zz.zip" donnees)
ligne creation "7zz a -tzip -mx5" "$s"
ls -l "$travail/nous.zip" "$travail/7zz.zip" | awk '{ printf "  %s : %d octets\n", $NF, $5 }'
rm -rf "$travail/donnees"; sync

# Both extract the same archive (ours), read from the page cache.
cat "$travail/nous.zip" > /dev/null
s=$("$exe" extraire "$travail/nous.zip" "$travail/x-nous" | cut -d' ' -f1)
ligne extraction "zizuze" "$s"
rm -rf "$travail/x-nous"; sync
s=$(chrono 7zz x -y -o"$travail/x-7zz" "$travail/nous.zip")
ligne extraction "7zz x, puis sync" "$s"
