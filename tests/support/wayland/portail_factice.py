#!/usr/bin/python3
# A stand-in desktop portal (ScreenCast and RemoteDesktop) for the tests: it answers like the
# real one, writes every call it gets as a JSON line, and on SIGUSR1 closes its sessions as a
# user would.
#   portail_factice.py <calls file> [--refuser] [--sans-telecommande] [--fenetres]
#   --refuser: Start answers 1 (the user said no)
#   --fenetres: windows offered beside monitors, and the cursor as metadata; a session that
#   asks for windows gets one window's stream (node 48, 800 × 600, no position)
#   --pipewire <file>: the cursor as metadata offered; the stream (monitor or window) is the
#   PipeWire node whose id the file holds, and the remote handed out is this session's own
#   PipeWire
import json
import os
import signal
import socket
import sys

from gi.repository import Gio, GLib

XML = """
<node>
 <interface name="org.freedesktop.portal.ScreenCast">
  <method name="CreateSession"><arg type="a{sv}" direction="in"/><arg type="o" direction="out"/></method>
  <method name="SelectSources"><arg type="o" direction="in"/><arg type="a{sv}" direction="in"/>
   <arg type="o" direction="out"/></method>
  <method name="Start"><arg type="o" direction="in"/><arg type="s" direction="in"/>
   <arg type="a{sv}" direction="in"/><arg type="o" direction="out"/></method>
  <method name="OpenPipeWireRemote"><arg type="o" direction="in"/><arg type="a{sv}" direction="in"/>
   <arg type="h" direction="out"/></method>
  <property name="AvailableSourceTypes" type="u" access="read"/>
  <property name="AvailableCursorModes" type="u" access="read"/>
  <property name="version" type="u" access="read"/>
 </interface>
 <interface name="org.freedesktop.portal.RemoteDesktop">
  <method name="CreateSession"><arg type="a{sv}" direction="in"/><arg type="o" direction="out"/></method>
  <method name="SelectDevices"><arg type="o" direction="in"/><arg type="a{sv}" direction="in"/>
   <arg type="o" direction="out"/></method>
  <method name="Start"><arg type="o" direction="in"/><arg type="s" direction="in"/>
   <arg type="a{sv}" direction="in"/><arg type="o" direction="out"/></method>
  <method name="NotifyPointerMotion"><arg type="o"/><arg type="a{sv}"/><arg type="d"/><arg type="d"/></method>
  <method name="NotifyPointerMotionAbsolute"><arg type="o"/><arg type="a{sv}"/><arg type="u"/><arg type="d"/>
   <arg type="d"/></method>
  <method name="NotifyPointerButton"><arg type="o"/><arg type="a{sv}"/><arg type="i"/><arg type="u"/></method>
  <method name="NotifyPointerAxis"><arg type="o"/><arg type="a{sv}"/><arg type="d"/><arg type="d"/></method>
  <method name="NotifyPointerAxisDiscrete"><arg type="o"/><arg type="a{sv}"/><arg type="u"/><arg type="i"/></method>
  <method name="NotifyKeyboardKeycode"><arg type="o"/><arg type="a{sv}"/><arg type="i"/><arg type="u"/></method>
  <method name="NotifyKeyboardKeysym"><arg type="o"/><arg type="a{sv}"/><arg type="i"/><arg type="u"/></method>
  <property name="AvailableDeviceTypes" type="u" access="read"/>
  <property name="version" type="u" access="read"/>
 </interface>
</node>
"""
SESSION_XML = """
<node><interface name="org.freedesktop.portal.Session"><method name="Close"/>
<signal name="Closed"><arg type="a{sv}"/></signal></interface></node>
"""
CHEMIN = "/org/freedesktop/portal/desktop"

fichier = open(sys.argv[1], "a", buffering=1)
refuser = "--refuser" in sys.argv
telecommande = "--sans-telecommande" not in sys.argv
fenetres = "--fenetres" in sys.argv
noeud_pipewire = sys.argv[sys.argv.index("--pipewire") + 1] if "--pipewire" in sys.argv else None
types_demandes = {}  # session path -> the source types its SelectSources asked for
sessions = {}  # path -> registration id
bus = Gio.bus_get_sync(Gio.BusType.SESSION)
noeud = Gio.DBusNodeInfo.new_for_xml(XML)
noeud_session = Gio.DBusNodeInfo.new_for_xml(SESSION_XML)


def noter(**quoi):
    fichier.write(json.dumps(quoi) + "\n")


def repondre(expediteur, options, code, resultats):
    jeton = options.get("handle_token", "t")
    chemin = "/org/freedesktop/portal/desktop/request/%s/%s" % (expediteur[1:].replace(".", "_"), jeton)

    def envoyer():
        bus.emit_signal(expediteur, chemin, "org.freedesktop.portal.Request", "Response",
                        GLib.Variant("(ua{sv})", (code, resultats)))
        return False

    GLib.idle_add(envoyer)
    return chemin


def fermer_session(chemin, par_le_portail):
    ident = sessions.pop(chemin, None)
    if ident is None:
        return
    if par_le_portail:
        bus.emit_signal(None, chemin, "org.freedesktop.portal.Session", "Closed", GLib.Variant("(a{sv})", ({},)))
    bus.unregister_object(ident)
    noter(appel="Closed" if par_le_portail else "Close", session=chemin)


def appel_session(conn, expediteur, chemin, interface, methode, params, invocation):
    fermer_session(chemin, False)
    invocation.return_value(None)


def appel(conn, expediteur, chemin, interface, methode, params, invocation):
    args = params.unpack()
    court = interface.rsplit(".", 1)[1]
    if methode == "CreateSession":
        options = args[0]
        s = "/org/freedesktop/portal/desktop/session/%s/%s" % (
            expediteur[1:].replace(".", "_"), options.get("session_handle_token", "s"))
        sessions[s] = bus.register_object(s, noeud_session.interfaces[0], appel_session, None, None)
        noter(appel=court + ".CreateSession")
        invocation.return_value(GLib.Variant("(o)", (repondre(expediteur, options, 0,
                                                              {"session_handle": GLib.Variant("s", s)}),)))
    elif methode in ("SelectSources", "SelectDevices"):
        options = args[1]
        if methode == "SelectSources":
            types_demandes[args[0]] = options.get("types", 1)
        noter(appel=court + "." + methode, options={k: v for k, v in options.items() if k != "handle_token"})
        invocation.return_value(GLib.Variant("(o)", (repondre(expediteur, options, 0, {}),)))
    elif methode == "Start":
        options = args[2]
        noter(appel=court + ".Start")
        if refuser:
            resultats = {}
        elif types_demandes.get(args[0]) == 2:
            n = int(open(noeud_pipewire).read()) if noeud_pipewire else 48
            resultats = {
                "streams": GLib.Variant("a(ua{sv})", [(n, {"size": GLib.Variant("(ii)", (800, 600)),
                                                            "source_type": GLib.Variant("u", 2)})]),
            }
            if court == "RemoteDesktop":
                resultats["devices"] = GLib.Variant("u", 3)
        else:
            n = int(open(noeud_pipewire).read()) if noeud_pipewire else 47
            resultats = {
                "streams": GLib.Variant("a(ua{sv})", [(n, {"position": GLib.Variant("(ii)", (0, 0)),
                                                            "size": GLib.Variant("(ii)", (1920, 1080)),
                                                            "source_type": GLib.Variant("u", 1)})]),
                "restore_token": GLib.Variant("s", "jeton-factice-1"),
            }
            if court == "RemoteDesktop":
                resultats["devices"] = GLib.Variant("u", 3)
        invocation.return_value(GLib.Variant("(o)", (repondre(expediteur, options, 1 if refuser else 0,
                                                              resultats),)))
    elif methode == "OpenPipeWireRemote" and noeud_pipewire:
        noter(appel=court + ".OpenPipeWireRemote")
        prise = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        prise.connect(os.path.join(os.environ["XDG_RUNTIME_DIR"], "pipewire-0"))
        fds = Gio.UnixFDList.new()
        fds.append(prise.fileno())
        prise.close()
        invocation.return_value_with_unix_fd_list(GLib.Variant("(h)", (0,)), fds)
    elif methode.startswith("Notify"):
        if args[0] not in sessions:
            invocation.return_dbus_error("org.freedesktop.portal.Error.NotAllowed", "session inconnue")
            return
        noter(appel=methode, valeurs=list(args[2:]))
        invocation.return_value(None)
    else:
        invocation.return_dbus_error("org.freedesktop.portal.Error.NotAllowed", methode)


def propriete(conn, expediteur, chemin, interface, nom):
    valeurs = {
        "AvailableSourceTypes": 3 if fenetres else 1, "AvailableCursorModes": 7 if fenetres or noeud_pipewire else 3,
        "AvailableDeviceTypes": 3,
        "version": 4 if interface.endswith("ScreenCast") else 2,
    }
    return GLib.Variant("u", valeurs[nom])


bus.register_object(CHEMIN, noeud.interfaces[0], appel, propriete, None)
if telecommande:
    bus.register_object(CHEMIN, noeud.interfaces[1], appel, propriete, None)
boucle = GLib.MainLoop()


def tout_fermer():
    for s in list(sessions):
        fermer_session(s, True)
    return False


GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGUSR1, tout_fermer)
GLib.unix_signal_add(GLib.PRIORITY_DEFAULT, signal.SIGTERM, lambda: boucle.quit() or False)


def nom_pris(*_):
    noter(appel="pret")


Gio.bus_own_name_on_connection(bus, "org.freedesktop.portal.Desktop", Gio.BusNameOwnerFlags.NONE, nom_pris, None)
boucle.run()
