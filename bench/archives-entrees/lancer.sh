#!/usr/bin/env bash
# Extraction of a zip of 30,000 small files (the shape of a large jar), where the cost per
# entry dominates: the engine beside `7zz x` and `bsdtar -x`, each followed by a sync, in the
# same run. Usage: lancer.sh <bench build folder> [entries]
set -euo pipefail
source "$(dirname "$0")/../commun/outils.sh"
build=$(cd "${1:?dossier de build du banc}" && pwd)
entrees=${2:-30000}
exe=$(trouver_exe "$build" bench_archives_zip)
exiger_outils 7zz bsdtar zip python3 awk

travail=$(mktemp -d "${TMPDIR:-/tmp}/banc-entrees.XXXXXX")
trap 'rm -rf "$travail"' EXIT

python3 - "$travail/src" "$entrees" <<'PY'
import os, random, sys
racine, n = sys.argv[1], int(sys.argv[2])
hasard = random.Random(3)
for i in range(n):
    dossier = os.path.join(racine, f"p{i % 97}", f"q{i % 13}")
    os.makedirs(dossier, exist_ok=True)
    with open(os.path.join(dossier, f"C{i}.class"), "wb") as f:
        f.write(hasard.randbytes(hasard.randint(200, 3000)))
PY
(cd "$travail/src" && zip -qr ../a.zip .)
rm -rf "$travail/src"
cat "$travail/a.zip" > /dev/null
sync

ligne() { awk -v t="$1" -v s="$2" -v n="$entrees" 'BEGIN { printf "%-24s %10.2f %12.0f\n", t, s, n / s }'; }
printf '%-24s %10s %12s\n' outil secondes "entrées/s"
s=$("$exe" extraire "$travail/a.zip" "$travail/x-nous" | cut -d' ' -f1)
ligne "zizuze" "$s"
rm -rf "$travail/x-nous"; sync
s=$(chrono 7zz x -y -o"$travail/x-7zz" "$travail/a.zip")
ligne "7zz x, puis sync" "$s"
rm -rf "$travail/x-7zz"; sync
mkdir "$travail/x-bsdtar"
s=$(chrono bsdtar -xf "$travail/a.zip" -C "$travail/x-bsdtar")
ligne "bsdtar -x, puis sync" "$s"
