#!/usr/bin/env bash
# Extraction of a 1 GiB LZMA2 7z of mixed files on one thread: the engine beside
# `7zz x -mmt=1` of the same archive, in the same run. Usage: lancer.sh <bench build folder> [MiB]
set -euo pipefail
build=$(cd "${1:?dossier de build du banc}" && pwd)
taille_mio=${2:-1024}
exe=$(find "$build" -type f -name bench_archives_7z -perm -u+x | head -n 1)
[ -n "$exe" ] || { echo "bench_archives_7z introuvable dans $build" >&2; exit 1; }
for outil in 7zz python3 awk; do
  command -v "$outil" >/dev/null || { echo "outil manquant : $outil" >&2; exit 1; }
done

travail=$(mktemp -d "${TMPDIR:-/tmp}/banc-7z.XXXXXX")
trap 'rm -rf "$travail"' EXIT

# Mixed files: text (base64), logs (very compressible), incompressible blocks, small files.
python3 - "$travail/donnees" "$taille_mio" <<'PY'
import base64, os, random, sys
racine, mio = sys.argv[1], int(sys.argv[2])
random.seed(11)
budget = mio << 20
def ecrire(chemin, octets):
    os.makedirs(os.path.dirname(chemin), exist_ok=True)
    with open(chemin, "wb") as f:
        f.write(octets)
ligne = b"%08d 2026-12-16 INFO service=archives requete=%06d duree=%dms\n"
journal = b"".join(ligne % (k, random.randint(0, 999999), random.randint(1, 500)) for k in range(400000))
for nom, part in [("petits", 0.08), ("textes", 0.32), ("aleatoires", 0.30), ("journaux", 0.30)]:
    reste, i = int(budget * part), 0
    while reste > 0:
        if nom == "petits":
            n = random.randint(1024, 65536); octets = base64.b64encode(os.urandom(n))[:n]
        elif nom == "textes":
            n = 8 << 20; octets = base64.b64encode(os.urandom(n))[:n]
        elif nom == "aleatoires":
            n = 16 << 20; octets = os.urandom(n)
        else:
            n = len(journal); octets = journal
        n = min(n, reste)
        ecrire(os.path.join(racine, nom, "%03d" % (i // 500), "f%05d.dat" % i), octets[:n])
        reste -= n; i += 1
PY

octets=$(du -sb "$travail/donnees" | cut -f1)
( cd "$travail" && 7zz a -bd -t7z -m0=LZMA2 -mx=5 -mmt=3 donnees.7z donnees > /dev/null )
rm -rf "$travail/donnees"
cat "$travail/donnees.7z" > /dev/null  # both read it from the page cache
sync

debut=$(date +%s.%N)
7zz x -bd -mmt=1 -o"$travail/x-7zz" "$travail/donnees.7z" > /dev/null
sync -f "$travail/x-7zz"
fin=$(date +%s.%N)
s_7zz=$(awk -v a="$debut" -v b="$fin" 'BEGIN { printf "%.3f", b - a }')
rm -rf "$travail/x-7zz"; sync

debut=$(date +%s.%N)
"$exe" "$travail/donnees.7z" "$travail/x-zizuze" > "$travail/sortie"
sync -f "$travail/x-zizuze"
fin=$(date +%s.%N)
s_nous=$(awk -v a="$debut" -v b="$fin" 'BEGIN { printf "%.3f", b - a }')
rm -rf "$travail/x-zizuze"

printf '%-28s %10s %10s\n' outil secondes "Mo/s"
for ligne in "7zz x -mmt=1, puis sync:$s_7zz" "zizuze, ouvrir+extraire:$s_nous"; do
  outil=${ligne%%:*}; s=${ligne#*:}
  awk -v o="$outil" -v s="$s" -v n="$octets" 'BEGIN { printf "%-28s %10.2f %10.1f\n", o, s, n / 1000000 / s }'
done
awk -v a="$s_nous" -v b="$s_7zz" 'BEGIN { printf "rapport zizuze / 7zz : %.2f\n", a / b }'
