#!/usr/bin/env bash
# Creation (deflate 6) and extraction of a 1 GiB folder of mixed files as zip: the engine
# beside `7zz a -tzip -mx5` and `7zz x` in the same run. Usage: lancer.sh <bench build folder> [MiB]
set -euo pipefail
build=$(cd "${1:?dossier de build du banc}" && pwd)
taille_mio=${2:-1024}
exe=$(find "$build" -type f -name bench_archives_zip -perm -u+x | head -n 1)
[ -n "$exe" ] || { echo "bench_archives_zip introuvable dans $build" >&2; exit 1; }
for outil in 7zz python3 awk; do
  command -v "$outil" >/dev/null || { echo "outil manquant : $outil" >&2; exit 1; }
done

travail=$(mktemp -d "${TMPDIR:-/tmp}/banc-zip.XXXXXX")
trap 'rm -rf "$travail"' EXIT

# Mixed files: many small text files, medium text, incompressible blocks, long logs.
python3 - "$travail/donnees" "$taille_mio" <<'PY'
import os, random, sys, base64
racine, mio = sys.argv[1], int(sys.argv[2])
random.seed(11)
budget = mio << 20
def ecrire(chemin, octets):
    os.makedirs(os.path.dirname(chemin), exist_ok=True)
    with open(chemin, "wb") as f:
        f.write(octets)
def texte(n):
    return base64.b64encode(os.urandom(n * 3 // 4 + 3))[:n]
for nom, part in [("petits", 0.12), ("moyens", 0.30), ("aleatoires", 0.32), ("journaux", 0.26)]:
    reste, i = int(budget * part), 0
    while reste > 0:
        if nom == "petits":
            octets = texte(random.randint(1024, 65536))
        elif nom == "moyens":
            octets = texte(4 << 20)
        elif nom == "aleatoires":
            octets = os.urandom(16 << 20)
        else:
            n, blocs, total, k = 32 << 20, [], 0, 0
            while total < n:
                l = b"%08d 2026-12-16 INFO service=archives requete=%06d duree=%dms\n" % (k, random.randint(0, 999999), random.randint(1, 500))
                blocs.append(l); total += len(l); k += 1
            octets = b"".join(blocs)[:n]
        octets = octets[:reste]
        ecrire(os.path.join(racine, nom, "%03d" % (i // 500), "f%05d.dat" % i), octets)
        reste -= len(octets)
        i += 1
PY
octets=$(du -sb "$travail/donnees" | cut -f1)
sync

chrono() {  # runs a command, prints its seconds
  local debut fin
  debut=$(date +%s.%N)
  "$@" > /dev/null
  sync
  fin=$(date +%s.%N)
  awk -v a="$debut" -v b="$fin" 'BEGIN { printf "%.3f", b - a }'
}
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
