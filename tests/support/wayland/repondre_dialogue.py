#!/usr/bin/python3
# Answers the GNOME portal's dialogs as their user would: the first screen of the list
# chosen, every permission box ticked ("Allow remote interaction"; not "Remember this
# selection"), then "Share". The dialog is read through the accessibility tree; a box is
# ticked with the keyboard (Tab to it, Space), whose keys come from a remote-desktop session of
# mutter's own (the toolkit offers no action on check boxes). Each dialog once; every answer is
# written on the standard output.
import time

import gi

gi.require_version("Atspi", "2.0")
from gi.repository import Atspi, Gio, GLib  # noqa: E402

PORTAIL = "xdg-desktop-portal-gnome"
TAB, ESPACE = 0xFF09, 0x20

bus = Gio.bus_get_sync(Gio.BusType.SESSION)
clavier = None


def touche(sym):
    global clavier
    if clavier is None:
        clavier = bus.call_sync("org.gnome.Mutter.RemoteDesktop", "/org/gnome/Mutter/RemoteDesktop",
                                "org.gnome.Mutter.RemoteDesktop", "CreateSession", None,
                                GLib.VariantType("(o)"), 0, -1, None).unpack()[0]
        bus.call_sync("org.gnome.Mutter.RemoteDesktop", clavier, "org.gnome.Mutter.RemoteDesktop.Session",
                      "Start", None, None, 0, -1, None)
    for bas in (True, False):
        bus.call_sync("org.gnome.Mutter.RemoteDesktop", clavier, "org.gnome.Mutter.RemoteDesktop.Session",
                      "NotifyKeyboardKeysym", GLib.Variant("(ub)", (sym, bas)), None, 0, -1, None)


def descendants(o):
    for i in range(o.get_child_count()):
        e = o.get_child_at_index(i)
        if e is None:
            continue
        yield e
        yield from descendants(e)


def etat(e, s):
    return e.get_state_set().contains(s)


def attendre(condition, secondes):
    fin = time.monotonic() + secondes
    while not condition():
        if time.monotonic() >= fin:
            return False
        time.sleep(0.05)
    return True


def cocher(boite):
    # Tab until the box (or its row) has the focus, then Space once; the focus goes round the
    # dialog. Each key's effect is awaited: a second Space would untick the box.
    rangee = boite.get_parent()
    while rangee is not None and rangee.get_role() != Atspi.Role.LIST_ITEM:
        rangee = rangee.get_parent()

    def a_le_focus():
        return etat(boite, Atspi.StateType.FOCUSED) or (rangee is not None and etat(rangee, Atspi.StateType.FOCUSED))

    for _ in range(30):
        if etat(boite, Atspi.StateType.CHECKED):
            return True
        if a_le_focus():
            touche(ESPACE)
            return attendre(lambda: etat(boite, Atspi.StateType.CHECKED), 5)
        touche(TAB)
        attendre(a_le_focus, 0.5)
    return etat(boite, Atspi.StateType.CHECKED)


def repondre(fenetre):
    boutons, boites = [], []
    for e in descendants(fenetre):
        role = e.get_role()
        if role == Atspi.Role.LIST:
            s = e.get_selection_iface()
            premier = e.get_child_at_index(0) if e.get_child_count() > 0 else None
            # The screens' list (its rows hold no box of their own).
            if (s is not None and premier is not None and s.get_n_selected_children() == 0
                    and not any(d.get_role() == Atspi.Role.CHECK_BOX for d in descendants(premier))):
                s.select_child(0)
        elif role == Atspi.Role.CHECK_BOX and not e.get_name().startswith("Remember"):
            boites.append(e)
        elif role == Atspi.Role.PUSH_BUTTON and e.get_name().endswith("Share"):
            boutons.append(e)
    if not boutons:
        return False
    for b in boites:
        print("case", repr(b.get_name()), "cochée" if cocher(b) else "NON cochée", flush=True)
    # The button is enabled once a screen is chosen.
    attendre(lambda: etat(boutons[0], Atspi.StateType.SENSITIVE), 5)
    boutons[0].do_action(0)
    return True


vus = set()
while True:
    time.sleep(0.2)
    try:
        bureau = Atspi.get_desktop(0)
        for i in range(bureau.get_child_count()):
            appli = bureau.get_child_at_index(i)
            if appli is None or appli.get_name() != PORTAIL:
                continue
            for j in range(appli.get_child_count()):
                f = appli.get_child_at_index(j)
                if f is None or f.get_role() != Atspi.Role.FRAME:
                    continue
                cle = (appli.get_process_id(), f.get_name(), hash(f))
                if cle not in vus and repondre(f):
                    vus.add(cle)
                    print("dialogue répondu :", f.get_name(), flush=True)
    except GLib.Error as e:
        print("arbre illisible :", e, flush=True)
