#!/bin/bash
# A GNOME desktop of its own for a test: mutter headless (one virtual monitor, software
# rendering, no X server of its own), PipeWire and WirePlumber, xdg-desktop-portal with the
# GNOME back end alone, the accessibility bus, all on a private session bus and runtime folder;
# a coloured client window (600 × 400, where mutter puts it). The portal's own dialogs are
# answered by repondre_dialogue.py through the accessibility tree, as their user would.
# Then runs the command in that session and ends it all.
#   session_gnome.sh <folder> <width>x<height> <command...>
# Exit 77: this machine cannot run such a session (the reason on the standard error).
set -u
D=$1 TAILLE=$2
shift 2
ICI=$(cd "$(dirname "$0")" && pwd)
for f in /usr/bin/mutter /usr/libexec/xdg-desktop-portal /usr/libexec/xdg-desktop-portal-gnome \
  /usr/libexec/at-spi-bus-launcher /usr/bin/pipewire /usr/bin/wireplumber; do
  [ -x "$f" ] || { echo "$f absent" >&2; exit 77; }
done
mkdir -p "$D/run" "$D/home" "$D/services" "$D/portails"
chmod 700 "$D/run"
pids=()
fin() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  [ -f "$D/bus.pid" ] && kill "$(cat "$D/bus.pid")" 2>/dev/null
  wait 2>/dev/null
}
trap fin EXIT
trap 'exit 143' TERM INT

# Only the services started here answer on this bus, and the accessibility bus it starts on
# demand: nothing else is activated behind our back.
cat > "$D/bus.conf" <<EOC
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig><type>session</type><listen>unix:path=$D/bus</listen><auth>EXTERNAL</auth>
<policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/>
<allow own="*"/><allow user="*"/></policy><servicedir>$D/services</servicedir></busconfig>
EOC
cp /usr/share/dbus-1/services/org.a11y.Bus.service "$D/services/"
dbus-daemon --config-file="$D/bus.conf" --fork --print-pid=3 3>"$D/bus.pid" || exit 91
export DBUS_SESSION_BUS_ADDRESS=unix:path=$D/bus XDG_RUNTIME_DIR=$D/run
export HOME=${HOME:-$D/home}
# No settings daemon: GTK and GLib settings in memory.
export GSETTINGS_BACKEND=memory XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_TYPE=wayland
dbus-update-activation-environment DBUS_SESSION_BUS_ADDRESS XDG_RUNTIME_DIR HOME XDG_CURRENT_DESKTOP \
  XDG_SESSION_TYPE GSETTINGS_BACKEND || exit 91

pipewire >"$D/pipewire.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [ -S "$D/run/pipewire-0" ] && break; sleep 0.1; done
wireplumber >"$D/wireplumber.log" 2>&1 &
pids+=($!)
mutter --headless --wayland --no-x11 --virtual-monitor "$TAILLE" --wayland-display=wayland-gnome \
  >"$D/mutter.log" 2>&1 &
pids+=($!)
gdbus wait --session --timeout 20 org.gnome.Mutter.ScreenCast || {
  cat "$D/mutter.log" >&2
  grep -q "renderer\|EGL\|GPU" "$D/mutter.log" && exit 77
  exit 92
}
for _ in $(seq 100); do [ -S "$D/run/wayland-gnome" ] && break; sleep 0.1; done
export WAYLAND_DISPLAY=wayland-gnome
dbus-update-activation-environment WAYLAND_DISPLAY || exit 91

# The portal front end knows the GNOME back end alone, whatever other portal packages the
# machine has; the back end in the C locale, so that its dialog's buttons have known names.
cp /usr/share/xdg-desktop-portal/portals/gnome.portal "$D/portails/" || exit 77
export XDG_DESKTOP_PORTAL_DIR=$D/portails
LANG=C LC_ALL=C LANGUAGE= /usr/libexec/xdg-desktop-portal-gnome -r >"$D/portail-gnome.log" 2>&1 &
pids+=($!)
gdbus wait --session --timeout 20 org.freedesktop.impl.portal.desktop.gnome || { cat "$D/portail-gnome.log" >&2; exit 93; }
/usr/libexec/xdg-permission-store -r >"$D/permissions.log" 2>&1 &
pids+=($!)
/usr/libexec/xdg-desktop-portal -r >"$D/portail.log" 2>&1 &
pids+=($!)
gdbus wait --session --timeout 20 org.freedesktop.portal.Desktop || exit 94

/usr/bin/python3 -W ignore "$ICI/repondre_dialogue.py" >"$D/dialogue.log" 2>&1 &
pids+=($!)
/usr/bin/python3 -W ignore "$ICI/client_colore.py" "#ff8800" ${ZIZUZE_CLIENT_ANIME:+--anime} >"$D/client.log" 2>&1 &
pids+=($!)
# Its window shown (mutter places it), as the accessibility tree lists it.
/usr/bin/python3 -W ignore - <<'EOP' || { cat "$D/client.log" >&2; exit 95; }
import sys, time
import gi
gi.require_version("Atspi", "2.0")
from gi.repository import Atspi
for _ in range(200):
    b = Atspi.get_desktop(0)
    for i in range(b.get_child_count()):
        a = b.get_child_at_index(i)
        if a is not None and a.get_name() == "zizuze-essai" and a.get_child_count() > 0:
            f = a.get_child_at_index(0)
            if f is not None and f.get_state_set().contains(Atspi.StateType.SHOWING):
                sys.exit(0)
    time.sleep(0.1)
sys.exit(1)
EOP
sleep 0.5 # its first frame drawn

"$@"
