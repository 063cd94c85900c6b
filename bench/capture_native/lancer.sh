#!/usr/bin/env bash
# A 1920x1080 Xvfb desktop with a window moving across it; our capture (libx264 superfast, zero
# latency) then ffmpeg -f x11grab -c:v libx264 with the same preset and tuning, each for the same
# time on the same display, at the same rate and encoded size: frames per second and CPU time per
# frame, and both ratios (ours over ffmpeg's). Then our capture on a Wayland desktop of the same
# size (headless sway, the wlroots portal, PipeWire; tests/support/wayland/session.sh) with a
# window whose colour changes all the time, beside our X11 row.
# Argument: the benchmark build folder.
set -euo pipefail
build=$(cd "${1:?dossier de build du banc}" && pwd)
sources=$(cd "$(dirname "$0")/../.." && pwd)
exe=$(find "$build" -type f -name bench_capture_native -perm -u+x | head -n 1)
[ -n "$exe" ] || { echo "capture_native : bench_capture_native absent"; exit 1; }
for outil in Xvfb ffmpeg xdpyinfo; do command -v "$outil" >/dev/null || { echo "outil manquant : $outil"; exit 1; }; done
duree=${ZIZUZE_BANC_DUREE:-10}
ips=30
hauteur=720
largeur=1280 # 1920x1080 with its height capped at 720

ecran=:$((200 + RANDOM % 200))
Xvfb "$ecran" -screen 0 1920x1080x24 -nolisten tcp >/dev/null 2>&1 &
pid_x=$!
trap 'kill $pid_x 2>/dev/null; wait $pid_x 2>/dev/null || true' EXIT
export DISPLAY=$ecran
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done

"$exe" --mobile $((duree * 2 + 5)) &
pid_m=$!
sleep 1

nous=$("$exe" --duree "$duree" --ips "$ips" --hauteur-max "$hauteur")
echo "$nous"

TIMEFORMAT='%U %S'
debut=$(date +%s.%N)
sortie=$( { time ffmpeg -hide_banner -nostats -loglevel info -f x11grab -framerate "$ips" \
  -video_size 1920x1080 -i "$ecran" -t "$duree" -vf "scale=$largeur:$hauteur" -c:v libx264 -preset superfast \
  -tune zerolatency -f null - ; } 2>&1 )
fin=$(date +%s.%N)
images=$(echo "$sortie" | grep -o 'frame= *[0-9]*' | tail -n 1 | grep -o '[0-9]*' || echo 0)
cpu=$(echo "$sortie" | tail -n 1)
kill $pid_m 2>/dev/null || true
wait $pid_m 2>/dev/null || true
awk -v n="$images" -v a="$debut" -v b="$fin" -v cpu="$cpu" -v nous="$nous" 'BEGIN {
  split(cpu, c, " "); t = c[1] + c[2]; d = b - a;
  ips = n / d; ms = n ? t * 1000 / n : 0;
  printf "ffmpeg x11grab %d images %.1f img/s %.2f ms CPU/image\n", n, ips, ms;
  split(nous, z, " "); nips = z[4] + 0; nms = z[6] + 0;
  if (ips > 0 && ms > 0)
    printf "rapport vitesse images/s zizuze / ffmpeg : %.2f\nrapport CPU par image zizuze / ffmpeg : %.2f\n", nips / ips, nms / ms }'

# Wayland: the compositor's copy and the portal's work happen in their own processes, as the X
# server's does for the X11 row; the CPU time counted is ours.
if command -v sway >/dev/null && [ -x /usr/libexec/xdg-desktop-portal-wlr ]; then
  dossier=$(mktemp -d)
  wl=$(ZIZUZE_CLIENT_ANIME=1 bash "$sources/tests/support/wayland/session.sh" "$dossier" 1920x1080 \
    "$exe" --duree "$duree" --ips "$ips" --hauteur-max "$hauteur" 2>"$dossier/erreurs") ||
    wl="zizuze Wayland (portail) : échec ($(tail -n 1 "$dossier/erreurs"))"
  echo "$wl"
  awk -v wl="$wl" -v nous="$nous" 'BEGIN {
    n = split(wl, w, " "); split(nous, z, " ");
    if (n >= 9 && w[6] > 0 && z[4] > 0 && z[6] > 0)
      printf "rapport vitesse images/s zizuze Wayland / X11 : %.2f\nrapport CPU par image zizuze Wayland / X11 : %.2f\n", w[6] / z[4], w[8] / z[6] }'
  rm -rf "$dossier"
else
  echo "zizuze Wayland (portail) : sway ou xdg-desktop-portal-wlr absent"
fi
