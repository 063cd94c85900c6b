#!/usr/bin/env bash
# A one-hour Matroska film (H.264 640x360 with a key frame every 2 s, AAC), made once per run:
# our cue reading beside mkvinfo's full listing of it, and our walk beside a plain
# "ffmpeg -c copy -f nut" of the same file to nowhere.
# Argument: the benchmark build folder.
set -euo pipefail
build=$(cd "${1:?dossier de build du banc}" && pwd)
exe=$(find "$build" -type f -name bench_lecteur -perm -u+x | head -n 1)
[ -n "$exe" ] || { echo "lecteur : bench_lecteur absent"; exit 1; }
for outil in ffmpeg mkvinfo; do command -v "$outil" >/dev/null || { echo "outil manquant : $outil"; exit 1; }; done
travail=$(mktemp -d)
trap 'rm -rf "$travail"' EXIT

ffmpeg -v error -f lavfi -i testsrc2=s=640x360:r=25:d=60 -f lavfi -i sine=d=60 -c:v libx264 -preset veryfast \
  -b:v 1500k -g 50 -c:a aac "$travail/minute.mkv"
ffmpeg -v error -stream_loop 59 -i "$travail/minute.mkv" -c copy "$travail/film.mkv"
taille=$(stat -c %s "$travail/film.mkv")
echo "film : $((taille / 1000000)) Mo"

# seconds <command>...: runs it (output discarded), prints its seconds.
secondes() {
  local debut fin
  debut=$(date +%s.%N)
  "$@" >/dev/null
  fin=$(date +%s.%N)
  awk -v a="$debut" -v b="$fin" 'BEGIN { printf "%.3f", b - a }'
}
# The number after "<key> " in a line.
champ() { awk -v c="$2" '{ for (i = 1; i < NF; i++) if ($i == c) { print $(i + 1); exit } }' <<< "$1"; }

cues=$("$exe" cues "$travail/film.mkv" 20)
echo "$cues"
s_mkvinfo=$(secondes mkvinfo -v -v "$travail/film.mkv")
awk -v s="$s_mkvinfo" 'BEGIN { printf "mkvinfo -v -v : %.3f ms\n", s * 1000 }'
awk -v a="$(champ "$cues" instants,)" -v b="$s_mkvinfo" 'BEGIN { printf "rapport temps cues zizuze / mkvinfo : %.5f\n", a / 1000 / b }'

ffmpeg_chemin=$(command -v ffmpeg)
parcours=$("$exe" parcours "$ffmpeg_chemin" "$travail/film.mkv")
echo "$parcours"
s_nut=$(secondes ffmpeg -hide_banner -nostdin -loglevel warning -i "$travail/film.mkv" -map 0:v:0 -map '0:a?' -c copy -f nut -)
awk -v d="$s_nut" -v t="$taille" 'BEGIN { printf "ffmpeg -c copy -f nut : %.2f s, %.1f Mo/s lus\n", d, t / 1e6 / d }'
# The same copy through a pipe, as the walk reads it (the walk counts what comes out of it).
s_tuyau=$(secondes sh -c 'ffmpeg -hide_banner -nostdin -loglevel warning -i "$1" -map 0:v:0 -map "0:a?" -c copy -f nut - | cat' sh "$travail/film.mkv")
awk -v d="$s_tuyau" -v t="$taille" 'BEGIN { printf "ffmpeg -c copy -f nut | cat : %.2f s, %.1f Mo/s lus\n", d, t / 1e6 / d }'
s_parcours=$(champ "$parcours" :)
awk -v a="$s_parcours" -v b="$s_nut" 'BEGIN { printf "rapport temps parcours zizuze / ffmpeg -f nut : %.2f\n", a / b }'
awk -v a="$s_parcours" -v b="$s_tuyau" 'BEGIN { printf "rapport temps parcours zizuze / ffmpeg -f nut | cat : %.2f\n", a / b }'

# On-the-fly HLS conversions (their own script).
bash "$(dirname "$0")/flux.sh" "$build"
