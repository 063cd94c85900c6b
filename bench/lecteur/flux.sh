#!/usr/bin/env bash
# On-the-fly HLS of a 45-minute Matroska film (H.264 640x360, key frame every 2 s, AAC):
# time to the first segment (each run a fresh process, the encoder probe started beside it) and to
# segment 300 (a seek), in copy and encode modes, each beside a plain "ffmpeg -f hls" run of
# the same file started at the same place; then the first picture as a video window meets it
# (its playlist and first segment, the file's probe included in encode mode) beside ffmpeg
# writing its playlist and first segment. Three runs of each, each row's spread at the end.
# Argument: the benchmark build folder.
set -euo pipefail
build=$(cd "${1:?dossier de build du banc}" && pwd)
exe=$(find "$build" -type f -name bench_lecteur_flux -perm -u+x | head -n 1)
[ -n "$exe" ] || { echo "lecteur : bench_lecteur_flux absent"; exit 1; }
travail=$(mktemp -d)
trap 'rm -rf "$travail"' EXIT
ffmpeg -v error -f lavfi -i testsrc2=s=640x360:r=25:d=60 -f lavfi -i sine=d=60 -c:v libx264 -preset veryfast \
  -b:v 800k -g 50 -c:a aac "$travail/minute.mkv"
ffmpeg -v error -stream_loop 44 -i "$travail/minute.mkv" -c copy "$travail/film.mkv"
ffmpeg_chemin=$(command -v ffmpeg)
duree=$(ffprobe -v error -show_entries format=duration -of csv=p=0 "$travail/film.mkv")
# Three runs of each row; every ratio line is kept, then each row's minimum, median and maximum.
rapports="$travail/rapports"
for mode in copie encodage; do
  for tour in 1 2 3; do
    "$exe" "$ffmpeg_chemin" "$travail/film.mkv" "$duree" "$mode" 300 | tee -a "$rapports"
  done
done
for mode in copie encodage; do
  for tour in 1 2 3; do
    "$exe" image "$ffmpeg_chemin" "$travail/film.mkv" "$mode" | tee -a "$rapports"
  done
done
grep '^rapport' "$rapports" | awk -F' : ' '
  { n[$1]++; v[$1, n[$1]] = $2; if (!($1 in vu)) { vu[$1] = 1; ordre[++k] = $1 } }
  END {
    for (i = 1; i <= k; i++) {
      r = ordre[i]; m = n[r]
      for (a = 1; a <= m; a++) for (b = a + 1; b <= m; b++) if (v[r, b] + 0 < v[r, a] + 0) { t = v[r, a]; v[r, a] = v[r, b]; v[r, b] = t }
      med = (m % 2) ? v[r, (m + 1) / 2] : (v[r, m / 2] + v[r, m / 2 + 1]) / 2
      printf "sur %d passes, %s : min %.2f, médiane %.2f, max %.2f\n", m, r, v[r, 1], med, v[r, m]
    }
  }'
