#!/usr/bin/env bash
# A 1920x1080 Xvfb desktop with a window moving across it; our capture (30 img/s, libx264
# zero latency) then ffmpeg -f x11grab -c:v libx264 -tune zerolatency, each for the same
# time on the same display: frames per second and CPU time per frame.
# Argument: the benchmark build folder.
set -euo pipefail
build=$(cd "${1:?dossier de build du banc}" && pwd)
exe=$(find "$build" -type f -name bench_capture_native -perm -u+x | head -n 1)
[ -n "$exe" ] || { echo "capture_native : bench_capture_native absent"; exit 1; }
for outil in Xvfb ffmpeg; do command -v "$outil" >/dev/null || { echo "outil manquant : $outil"; exit 1; }; done
duree=10

ecran=:$((200 + RANDOM % 200))
Xvfb "$ecran" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
pid_x=$!
trap 'kill $pid_x 2>/dev/null; wait $pid_x 2>/dev/null || true' EXIT
export DISPLAY=$ecran
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

"$exe" --mobile $((duree * 2 + 5)) &
pid_m=$!
sleep 1

"$exe" --duree "$duree"

TIMEFORMAT='%U %S'
debut=$(date +%s.%N)
sortie=$( { time ffmpeg -hide_banner -nostats -loglevel info -f x11grab -framerate 30 \
  -video_size 1920x1080 -i "$ecran" -t "$duree" -c:v libx264 -preset superfast \
  -tune zerolatency -f null - ; } 2>&1 )
fin=$(date +%s.%N)
images=$(echo "$sortie" | grep -o 'frame= *[0-9]*' | tail -n 1 | grep -o '[0-9]*' || echo 0)
cpu=$(echo "$sortie" | tail -n 1)
awk -v n="$images" -v a="$debut" -v b="$fin" -v cpu="$cpu" 'BEGIN {
  split(cpu, c, " "); t = c[1] + c[2]; d = b - a;
  printf "ffmpeg x11grab %d images %.1f img/s %.2f ms CPU/image\n", n, n / d, n ? t * 1000 / n : 0 }'
kill $pid_m 2>/dev/null || true
wait $pid_m 2>/dev/null || true
