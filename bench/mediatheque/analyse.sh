#!/usr/bin/env bash
# The library's analysis pass over a generated tree of small videos (ANALYSE_FICHIERS, 20,000 by
# default, 100 per folder, copies of one 1 s clip each ending with its own 8 bytes, so that every
# file is a video of its own for the catalogue): the cold pass (walk, identifiers, one
# ffprobe per file) and the warm pass beside a plain ffprobe of each file; then the
# comparison of two five-minute fingerprints.
# Argument: the benchmark build folder.
set -euo pipefail
build=$(cd "${1:?dossier de build du banc}" && pwd)
exe=$(find "$build" -type f -name bench_mediatheque_analyse -perm -u+x | head -n 1)
[ -n "$exe" ] || { echo "analyse : bench_mediatheque_analyse absent"; exit 1; }
for outil in ffmpeg ffprobe; do command -v "$outil" >/dev/null || { echo "outil manquant : $outil"; exit 1; }; done
n=${ANALYSE_FICHIERS:-20000}
travail=$(mktemp -d)
trap 'rm -rf "$travail"' EXIT

ffmpeg -v error -f lavfi -i color=c=gray:s=32x32:r=1:d=1 -f lavfi -i sine=d=1 -c:v libx264 -preset ultrafast \
  -pix_fmt yuv420p -c:a aac "$travail/clip.mkv"
for ((i = 0; i < n; i++)); do
  d="$travail/Videos/Dossier $((i / 100))"
  [ $((i % 100)) -eq 0 ] && mkdir -p "$d"
  cp "$travail/clip.mkv" "$d/Clip.$i.mkv"
  printf '%08d' "$i" >> "$d/Clip.$i.mkv"
done
echo "arbre : $n vidéos"

passes=$("$exe" passe "$travail/Videos" "$travail/donnees" "$(command -v ffmpeg)" "$(command -v ffprobe)")
echo "$passes"

debut=$(date +%s.%N)
find "$travail/Videos" -name '*.mkv' -print0 | while IFS= read -r -d '' f; do
  ffprobe -v error -print_format json -show_format -show_streams -show_chapters "$f" >/dev/null
done
fin=$(date +%s.%N)
awk -v a="$debut" -v b="$fin" -v n="$n" 'BEGIN { d = b - a; printf "ffprobe une fois par fichier : %.2f s, %.0f fichiers/s\n", d, n / d }'
# The cold pass's seconds: the field after "en" on its line.
froid=$(awk '/à froid/ { for (i = 1; i < NF; i++) if ($i == "en") { print $(i + 1); exit } }' <<< "$passes")
awk -v a="$froid" -v b="$debut" -v c="$fin" 'BEGIN { printf "rapport temps passe à froid zizuze / ffprobe par fichier : %.2f\n", a / (c - b) }'

"$exe" empreintes
