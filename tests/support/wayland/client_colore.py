#!/usr/bin/python3
# A plain coloured window on the Wayland session (sway places it by its app id); with --anime
# its colour changes every 16 ms (the benchmark's moving picture).
import sys

import gi

gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402

GLib.set_prgname("zizuze-essai")  # the app id sway matches

Gdk.set_allowed_backends("wayland")
Gtk.Window.set_default_icon_name("image")
fenetre = Gtk.Window(title="essai")
fenetre.set_decorated(False)
fenetre.set_default_size(600, 400)
couleur = Gdk.RGBA()
couleur.parse(sys.argv[1] if len(sys.argv) > 1 else "#ff8800")
fenetre.override_background_color(Gtk.StateFlags.NORMAL, couleur)

if "--anime" in sys.argv:
    etape = [0]

    def suivante():
        etape[0] = (etape[0] + 1) % 256
        c = Gdk.RGBA()
        c.red, c.green, c.blue, c.alpha = etape[0] / 255, 1 - etape[0] / 255, 0.5, 1
        fenetre.override_background_color(Gtk.StateFlags.NORMAL, c)
        return True

    GLib.timeout_add(16, suivante)
fenetre.connect("destroy", Gtk.main_quit)
fenetre.show_all()
Gtk.main()
