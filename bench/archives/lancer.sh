#!/usr/bin/env bash
# Extraction of a 1 GiB tar.zst and tar.gz of mixed files: the engine beside `bsdtar -xf`
# of the same archive, in the same run. Usage: lancer.sh <bench build folder> [MiB]
set -euo pipefail
build=$(cd "${1:?dossier de build du banc}" && pwd)
taille_mio=${2:-1024}
exe=$(find "$build" -type f -name bench_archives_extraire -perm -u+x | head -n 1)
[ -n "$exe" ] || { echo "bench_archives_extraire introuvable dans $build" >&2; exit 1; }
for outil in bsdtar tar zstd gzip python3 awk; do
  command -v "$outil" >/dev/null || { echo "outil manquant : $outil" >&2; exit 1; }
done

travail=$(mktemp -d "${TMPDIR:-/tmp}/banc-archives.XXXXXX")
trap 'rm -rf "$travail"' EXIT

# Mixed files: many small text files, medium text, incompressible blocks, long logs.
python3 - "$travail/donnees" "$taille_mio" <<'PY'
import os, random, sys, base64
racine, mio = sys.argv[1], int(sys.argv[2])
random.seed(7)
budget = mio << 20
def ecrire(chemin, octets):
    os.makedirs(os.path.dirname(chemin), exist_ok=True)
    with open(chemin, "wb") as f:
        f.write(octets)
def texte(n):
    return base64.b64encode(os.urandom(n * 3 // 4 + 3))[:n]
parts = [("petits", 0.12), ("moyens", 0.30), ("aleatoires", 0.32), ("journaux", 0.26)]
for nom, part in parts:
    reste = int(budget * part)
    i = 0
    while reste > 0:
        if nom == "petits":
            n = random.randint(1024, 65536)
            octets = texte(n)
        elif nom == "moyens":
            n = 4 << 20
            octets = texte(n)
        elif nom == "aleatoires":
            n = 16 << 20
            octets = os.urandom(n)
        else:
            n = 32 << 20
            ligne = b"%08d 2026-12-16 INFO service=archives requete=%06d duree=%dms\n"
            blocs, total = [], 0
            k = 0
            while total < n:
                l = ligne % (k, random.randint(0, 999999), random.randint(1, 500))
                blocs.append(l); total += len(l); k += 1
            octets = b"".join(blocs)[:n]
        n = min(n, reste)
        ecrire(os.path.join(racine, nom, "%03d" % (i // 500), "f%05d.dat" % i), octets[:n])
        reste -= n
        i += 1
PY

( cd "$travail" && tar -cf donnees.tar donnees )
zstd -q -T0 -3 "$travail/donnees.tar" -o "$travail/donnees.tar.zst"
gzip -6 -c "$travail/donnees.tar" > "$travail/donnees.tar.gz"
octets=$(du -sb "$travail/donnees" | cut -f1)
rm -rf "$travail/donnees" "$travail/donnees.tar"
sync

mesurer_bsdtar() {
  local archive=$1 dest=$2 debut fin
  mkdir -p "$dest"
  debut=$(date +%s.%N)
  bsdtar -xf "$archive" -C "$dest"
  sync -f "$dest"
  fin=$(date +%s.%N)
  awk -v a="$debut" -v b="$fin" 'BEGIN { printf "%.3f", b - a }'
}

printf '%-16s %-26s %10s %10s\n' archive outil secondes "Mo/s"
statut=0
for archive in donnees.tar.zst donnees.tar.gz; do
  cat "$travail/$archive" > /dev/null  # both read it from the page cache
  s_bsdtar=$(mesurer_bsdtar "$travail/$archive" "$travail/x-bsdtar")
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
