#!/usr/bin/env bash
# The library's analysis pass over a generated tree of small videos (ANALYSE_FICHIERS: 1,000 by
# default, so that both sides finish on two cores within the whole run's time; 20,000 for the
# full library), 100 per folder, copies of one 1 s clip each ending with its own 8 bytes, so
# that every file is a video of its own for the catalogue: the cold pass (walk, identifiers,
# one ffprobe per file, and the catalogue rebuilds the pass makes on its way, all inside its
# time) and the warm pass beside a plain ffprobe per file; then the comparison of two
# five-minute fingerprints.
# Argument: the benchmark build folder.
set -euo pipefail
build=$(cd "${1:?dossier de build du banc}" && pwd)
exe=$(find "$build" -type f -name bench_mediatheque_analyse -perm -u+x | head -n 1)
[ -n "$exe" ] || { echo "analyse : bench_mediatheque_analyse absent"; exit 1; }
for outil in ffmpeg ffprobe; do command -v "$outil" >/dev/null || { echo "outil manquant : $outil"; exit 1; }; done
n=${ANALYSE_FICHIERS:-1000}
travail=$(mktemp -d)
trap 'rm -rf "$travail"' EXIT

ffmpeg -v error -f lavfi -i color=c=gray:s=32x32:r=1:d=1 -f lavfi -i sine=d=1 -c:v libx264 -preset ultrafast \
  -pix_fmt yuv420p -c:a aac "$travail/clip.mkv"
# The tree written in one process: a cp per file cost the row a minute on two cores.
python3 - "$travail/clip.mkv" "$travail/Videos" "$n" <<'PY'
import os, sys
clip, racine, n = open(sys.argv[1], "rb").read(), sys.argv[2], int(sys.argv[3])
for i in range(n):
    d = os.path.join(racine, f"Dossier {i // 100}")
    if i % 100 == 0:
        os.makedirs(d, exist_ok=True)
    with open(os.path.join(d, f"Clip.{i}.mkv"), "wb") as f:
        f.write(clip + b"%08d" % i)
PY
echo "arbre : $n vidéos"

passes=$("$exe" passe "$travail/Videos" "$travail/donnees" "$(command -v ffmpeg)" "$(command -v ffprobe)" \
  2>"$travail/journal.txt")
echo "$passes"
# The rebuilds' own start and end lines are counted, not shown (they are inside the passes'
# times); anything else the passes said is shown.
grep -v '^médiathèque : reconstruction du catalogue' "$travail/journal.txt" >&2 || true
echo "reconstructions du catalogue pendant les passes : $(grep -c '^médiathèque : reconstruction du catalogue finie' "$travail/journal.txt" || true)"

# The peer: ffprobe once per file, on every file by default, or on one file in
# ANALYSE_PAS_PAIR taken across every folder (10 is enough for the full library: the files are
# copies of one clip, so each costs ffprobe the same, its start-up of some 80 ms on two cores,
# and the sample gives its rate without half an hour spent probing the same clip again).
pas=${ANALYSE_PAS_PAIR:-1}
echantillon=0; i=0
debut=$(date +%s.%N)
while IFS= read -r -d '' f; do
  if [ $((i++ % pas)) -eq 0 ]; then
    ffprobe -v error -print_format json -show_format -show_streams -show_chapters "$f" >/dev/null
    echantillon=$((echantillon + 1))
  fi
done < <(find "$travail/Videos" -name '*.mkv' -print0)
fin=$(date +%s.%N)
awk -v a="$debut" -v b="$fin" -v n="$echantillon" -v p="$pas" 'BEGIN { d = b - a;
  printf "ffprobe une fois par fichier (%d fichiers, un sur %d) : %.2f s, %.0f fichiers/s\n", n, p, d, n / d }'
# The cold pass's seconds: the field after "en" on its line; beside ffprobe's time per file
# over the whole tree.
froid=$(awk '/à froid/ { for (i = 1; i < NF; i++) if ($i == "en") { print $(i + 1); exit } }' <<< "$passes")
awk -v a="$froid" -v b="$debut" -v c="$fin" -v n="$n" -v e="$echantillon" \
  'BEGIN { printf "rapport temps passe à froid zizuze / ffprobe par fichier : %.2f\n", a / ((c - b) * n / e) }'

"$exe" empreintes
