#!/usr/bin/env bash
# Extraction of a zip of 30,000 small files (the shape of a large jar), where the cost per
# entry dominates: the engine beside `7zz x` and `bsdtar -x` in the same run, each until its
# files are on the disk: every side timed as a whole process followed by the flush of the
# destination's file system (the engine also flushes its own files first, as the program does
# before it says done), with the machine's dirty pages written before each. The zip is kept in
# the bench build folder. Usage: lancer.sh <bench build folder> [entries]
set -euo pipefail
source "$(dirname "$0")/../commun/outils.sh"
build=$(cd "${1:?dossier de build du banc}" && pwd)
entrees=${2:-30000}
exe=$(trouver_exe "$build" bench_archives_zip)
exiger_outils 7zz bsdtar zip python3 awk

# The zip is made once and kept in the bench build folder.
archive="$build/donnees-banc/entrees-$entrees.zip"
if [ ! -f "$archive" ]; then
  source_zip=$(mktemp -d "${TMPDIR:-/tmp}/banc-entrees-src.XXXXXX")
  python3 - "$source_zip/src" "$entrees" <<'PY2'
import os, random, sys
racine, n = sys.argv[1], int(sys.argv[2])
hasard = random.Random(3)
for i in range(n):
    dossier = os.path.join(racine, f"p{i % 97}", f"q{i % 13}")
    os.makedirs(dossier, exist_ok=True)
    with open(os.path.join(dossier, f"C{i}.class"), "wb") as f:
        f.write(hasard.randbytes(hasard.randint(200, 3000)))
PY2
  mkdir -p "$(dirname "$archive")"
  (cd "$source_zip/src" && zip -qr "$archive.tmp" .)
  rm -rf "$source_zip"
  mv "$archive.tmp" "$archive"
fi

espace_prive banc-entrees
cat "$archive" > /dev/null
sync

ligne() { awk -v t="$1" -v s="$2" -v n="$entrees" 'BEGIN { printf "%-24s %10.2f %12.0f\n", t, s, n / s }'; }
printf '%-24s %10s %12s\n' outil secondes "entrées/s"
s_nous=$(chrono "$travail" "$exe" extraire "$archive" "$travail/x-nous")
ligne "zizuze, puis syncfs" "$s_nous"
rm -rf "$travail/x-nous"
s_7zz=$(chrono "$travail" 7zz x -y -o"$travail/x-7zz" "$archive")
ligne "7zz x, puis syncfs" "$s_7zz"
rm -rf "$travail/x-7zz"
mkdir "$travail/x-bsdtar"
s_bsdtar=$(chrono "$travail" bsdtar -xf "$archive" -C "$travail/x-bsdtar")
ligne "bsdtar -x, puis syncfs" "$s_bsdtar"
rapport "zizuze / 7zz" "$s_nous" "$s_7zz"
rapport "zizuze / bsdtar" "$s_nous" "$s_bsdtar"
