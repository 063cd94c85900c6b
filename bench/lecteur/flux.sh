#!/usr/bin/env bash
# On-the-fly HLS of a 45-minute Matroska film (H.264 640x360, key frame every 2 s, AAC):
# time to the first segment (each run a fresh process: the encoder probe included) and to
# segment 300 (a seek), in copy and encode modes, each beside a plain "ffmpeg -f hls" run of
# the same file started at the same place; then the first picture as a video window meets it
# (the file's probes, its playlist and first segment) beside ffmpeg writing its playlist and
# first segment.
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
for mode in copie encodage; do
  for tour in 1 2; do
    "$exe" "$ffmpeg_chemin" "$travail/film.mkv" "$duree" "$mode" 300
  done
done
for mode in copie encodage; do
  for tour in 1 2; do
    "$exe" image "$ffmpeg_chemin" "$travail/film.mkv" "$mode"
  done
done
