#!/bin/bash
# A Wayland desktop of its own for a test: a headless sway (run as nobody: it refuses root),
# PipeWire and WirePlumber, xdg-desktop-portal with the wlroots back end alone choosing the
# output without a dialog, all on a private session bus; a coloured client window at 300,200
# (600×400) on a #203040 background (ZIZUZE_CLIENT_ANIME=1: its colour changes all the time).
# Then runs the command in that session and ends it all.
#   session.sh <folder> <width>x<height> <command...>
# ZIZUZE_SORTIE_2="<width>x<height> <x> <y> <scale>": a second output, HEADLESS-2, so placed.
# ZIZUZE_PORTAIL_GNOME=1: the portal front end also knows the GNOME back end, which cannot serve
# sway: the portal then offers remote control that no back end can give, as on a machine with
# both portal packages. Where the package is installed, the bus starts its own back end on
# demand with the session's environment, as a user's session bus does (it runs under sway, and
# answers remote-desktop sessions with a failure); otherwise only its description is there.
# While the command runs, a file "<folder>/ordre" holding "pipewire-arreter" stops PipeWire and
# WirePlumber, "pipewire-relancer" starts them again with the wlroots portal's back end,
# "pipewire-relancer-seul" starts PipeWire alone (the wlroots back end keeps its dead connection,
# as when PipeWire restarts by itself), "wlr-relancer" restarts that back end, "partage-relancer"
# restarts the back end and the front end (what a user does for a stuck screen sharing),
# "portail-arreter" and "portail-relancer" do the same for the portal's front end; the file is
# removed once done. ZIZUZE_SANS_PIPEWIRE=1: PipeWire is stopped before the command runs (once
# the portal's back end has started with it), until "pipewire-relancer".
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
  for p in "${pids[@]}" "${pw[@]}" $wlr $portail; do kill "$p" 2>/dev/null; done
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
# Only the services started here answer on this bus (and the GNOME back end when asked for):
# nothing else is activated behind our back.
cat > "$D/bus.conf" <<EOC
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>session</type><listen>unix:path=$D/bus</listen><auth>EXTERNAL</auth>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/>
<allow own="*"/><allow user="*"/></policy><servicedir>$D/services</servicedir></busconfig>
EOC
mkdir -p "$D/services"
GNOME_SERVICE=/usr/share/dbus-1/services/org.freedesktop.impl.portal.desktop.gnome.service
[ "${ZIZUZE_PORTAIL_GNOME:-}" = 1 ] && [ -f "$GNOME_SERVICE" ] && cp "$GNOME_SERVICE" "$D/services/"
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
# What the bus starts runs in this session, as a desktop's login sets it.
dbus-update-activation-environment DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR HOME WAYLAND_DISPLAY \
  XDG_CURRENT_DESKTOP XDG_SESSION_TYPE || exit 91
SWAYSOCK=$(ls "$S"/sway-ipc.*.sock)
export SWAYSOCK
if [ -n "${ZIZUZE_SORTIE_2:-}" ]; then
  read -r t2 x2 y2 e2 <<<"$ZIZUZE_SORTIE_2"
  swaymsg create_output >/dev/null || exit 96
  swaymsg output HEADLESS-2 resolution "$t2" position "$x2" "$y2" scale "$e2" >/dev/null || exit 96
fi

pw=() wlr=
lancer_pipewire() {
  rm -f "$D/run/pipewire-0" "$D/run/pipewire-0.lock"
  pipewire >>"$D/pipewire.log" 2>&1 &
  pw=($!)
  for _ in $(seq 100); do [ -S "$D/run/pipewire-0" ] && break; sleep 0.1; done
  wireplumber >>"$D/wireplumber.log" 2>&1 &
  pw+=($!)
}
# Stops these processes as a service manager does: TERM, at most 5 s, then KILL, and returns
# once they are gone. A restart that started the new one beside an old one still running would
# leave the old one on the bus name and the socket, serving what a restart is meant to clear.
finir() {
  kill "$@" 2>/dev/null
  for _ in $(seq 50); do kill -0 "$@" 2>/dev/null || return 0; sleep 0.1; done
  echo "session : $* toujours là 5 s après TERM : KILL" >&2
  kill -9 "$@" 2>/dev/null
  for _ in $(seq 50); do kill -0 "$@" 2>/dev/null || return 0; sleep 0.1; done
}
arreter_pipewire() {
  finir "${pw[@]}"
}
lancer_wlr() {
  LD_PRELOAD="$D/copie_ecran_shm.so" /usr/libexec/xdg-desktop-portal-wlr -c "$D/wlr.ini" -l DEBUG >>"$D/portail-wlr.log" 2>&1 &
  wlr=$!
}
lancer_pipewire
lancer_wlr
# The front end reads what the back end offers when it starts: the back end comes first.
gdbus wait --session --timeout 20 org.freedesktop.impl.portal.desktop.wlr || exit 93
/usr/libexec/xdg-permission-store -r >"$D/permissions.log" 2>&1 &
pids+=($!)
# The portal front end knows the wlroots back end alone (a wlroots desktop: no remote control),
# whatever other portal packages the machine has.
mkdir -p "$D/portails"
cp /usr/share/xdg-desktop-portal/portals/wlr.portal "$D/portails/" || exit 93
export XDG_DESKTOP_PORTAL_DIR=$D/portails
if [ "${ZIZUZE_PORTAIL_GNOME:-}" = 1 ]; then
  cp /usr/share/xdg-desktop-portal/portals/*.portal "$D/portails/"
  [ -f "$D/portails/gnome.portal" ] || cat > "$D/portails/gnome.portal" <<EOC
[portal]
DBusName=org.freedesktop.impl.portal.desktop.gnome
Interfaces=org.freedesktop.impl.portal.Access;org.freedesktop.impl.portal.FileChooser;org.freedesktop.impl.portal.RemoteDesktop;org.freedesktop.impl.portal.ScreenCast;org.freedesktop.impl.portal.Screenshot;
UseIn=gnome
EOC
fi
lancer_portail() {
  /usr/libexec/xdg-desktop-portal -r >>"$D/portail.log" 2>&1 &
  portail=$!
}
lancer_portail
gdbus wait --session --timeout 20 org.freedesktop.portal.Desktop || exit 94

NO_AT_BRIDGE=1 /usr/bin/python3 -W ignore "$ICI/client_colore.py" "#ff8800" ${ZIZUZE_CLIENT_ANIME:+--anime} >"$D/client.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do
  swaymsg -t get_tree 2>/dev/null | grep -q '"app_id": "zizuze-essai"' && break
  sleep 0.1
done
swaymsg -t get_tree | grep -q '"app_id": "zizuze-essai"' || { cat "$D/client.log" >&2; exit 95; }
sleep 0.5 # its first frame drawn
[ "${ZIZUZE_SANS_PIPEWIRE:-}" = 1 ] && arreter_pipewire

(
  # What this loop starts again is its own to end.
  trap 'kill "${pw[@]}" $wlr $portail 2>/dev/null; exit 0' TERM
  while sleep 0.1; do
    [ -f "$D/ordre" ] || continue
    case $(cat "$D/ordre") in
      pipewire-arreter)
        arreter_pipewire ;;
      pipewire-relancer)
        # The wlroots back end keeps its broken PipeWire connection and would wait for ever on
        # its next cast: it starts again with PipeWire, as its service must.
        finir "$wlr"
        lancer_pipewire
        lancer_wlr
        gdbus wait --session --timeout 20 org.freedesktop.impl.portal.desktop.wlr ;;
      pipewire-relancer-seul)
        lancer_pipewire ;;
      wlr-relancer)
        finir "$wlr"
        lancer_wlr
        gdbus wait --session --timeout 20 org.freedesktop.impl.portal.desktop.wlr ;;
      partage-relancer)
        finir "$wlr" "$portail"
        lancer_wlr
        gdbus wait --session --timeout 20 org.freedesktop.impl.portal.desktop.wlr
        lancer_portail
        gdbus wait --session --timeout 20 org.freedesktop.portal.Desktop ;;
      portail-arreter)
        finir "$portail" ;;
      portail-relancer)
        lancer_portail
        gdbus wait --session --timeout 20 org.freedesktop.portal.Desktop ;;
    esac
    rm -f "$D/ordre"
  done
) &
ordres=$!
"$@"
r=$?
kill $ordres 2>/dev/null
exit $r
