#!/bin/bash
# A Wayland desktop of its own for a test: a headless sway (run as nobody: it refuses root),
# PipeWire and WirePlumber, xdg-desktop-portal with the wlroots back end choosing the output
# without a dialog, all on a private session bus; a coloured client window at 300,200
# (600×400) on a #203040 background (ZIZUZE_CLIENT_ANIME=1: its colour changes all the time).
# Then runs the command in that session and ends it all.
#   session.sh <folder> <width>x<height> <command...>
set -u
D=$1 TAILLE=$2
shift 2
ICI=$(cd "$(dirname "$0")" && pwd)
mkdir -p "$D/run" "$D/home"
chmod 700 "$D/run"
# sway's runtime folder must be reachable by nobody: a folder of its own under /tmp.
S=$(mktemp -d /tmp/zizuze-sway.XXXXXX) || exit 89
chown nobody:nogroup "$S"
pids=()
fin() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  [ -f "$D/bus.pid" ] && kill "$(cat "$D/bus.pid")" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$S"
}
trap fin EXIT
trap 'exit 143' TERM INT

# The portal service cannot start a cast without this in a machine without GPU.
cc -shared -fPIC -O2 -o "$D/copie_ecran_shm.so" "$ICI/copie_ecran_shm.c" -ldl || exit 90

cat > "$S/sway.conf" <<EOC
output HEADLESS-1 resolution $TAILLE position 0 0 bg #203040 solid_color
default_border none
default_floating_border none
for_window [app_id="zizuze-essai"] floating enable, resize set 600 400, move absolute position 300 200
EOC
cat > "$D/wlr.ini" <<EOC
[screencast]
chooser_type=none
output_name=HEADLESS-1
EOC
# Only the services started here answer on this bus: nothing is activated behind our back.
cat > "$D/bus.conf" <<EOC
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>session</type><listen>unix:path=$D/bus</listen><auth>EXTERNAL</auth>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/>
<allow own="*"/><allow user="*"/></policy></busconfig>
EOC
dbus-daemon --config-file="$D/bus.conf" --fork --print-pid=3 3>"$D/bus.pid" || exit 91
export DBUS_SESSION_BUS_ADDRESS=unix:path=$D/bus XDG_RUNTIME_DIR=$D/run
export HOME=${HOME:-$D/home}
env -i PATH=/usr/bin:/bin XDG_RUNTIME_DIR="$S" HOME=/nonexistent WLR_BACKENDS=headless \
  WLR_RENDERER=pixman WLR_LIBINPUT_NO_DEVICES=1 \
  setpriv --reuid=nobody --regid=nogroup --clear-groups sway -c "$S/sway.conf" >"$D/sway.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -S "$S/wayland-1" ] && break; sleep 0.1; done
[ -S "$S/wayland-1" ] || { cat "$D/sway.log" >&2; exit 92; }
ln -sf "$S/wayland-1" "$D/run/wayland-1"
export WAYLAND_DISPLAY=wayland-1 XDG_CURRENT_DESKTOP=sway XDG_SESSION_TYPE=wayland
SWAYSOCK=$(ls "$S"/sway-ipc.*.sock)
export SWAYSOCK

pipewire >"$D/pipewire.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -S "$D/run/pipewire-0" ] && break; sleep 0.1; done
wireplumber >"$D/wireplumber.log" 2>&1 &
pids+=($!)
LD_PRELOAD="$D/copie_ecran_shm.so" /usr/libexec/xdg-desktop-portal-wlr -c "$D/wlr.ini" -l DEBUG >"$D/portail-wlr.log" 2>&1 &
pids+=($!)
# The front end reads what the back end offers when it starts: the back end comes first.
gdbus wait --session --timeout 20 org.freedesktop.impl.portal.desktop.wlr || exit 93
/usr/libexec/xdg-permission-store -r >"$D/permissions.log" 2>&1 &
pids+=($!)
/usr/libexec/xdg-desktop-portal -r >"$D/portail.log" 2>&1 &
pids+=($!)
gdbus wait --session --timeout 20 org.freedesktop.portal.Desktop || exit 94

NO_AT_BRIDGE=1 /usr/bin/python3 -W ignore "$ICI/client_colore.py" "#ff8800" ${ZIZUZE_CLIENT_ANIME:+--anime} >"$D/client.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  swaymsg -t get_tree 2>/dev/null | grep -q '"app_id": "zizuze-essai"' && break
  sleep 0.1
done
swaymsg -t get_tree | grep -q '"app_id": "zizuze-essai"' || { cat "$D/client.log" >&2; exit 95; }
sleep 0.5 # its first frame drawn

"$@"
