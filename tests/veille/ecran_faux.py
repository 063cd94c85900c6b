#!/usr/bin/python3
# A stand-in for the desktop's screensaver on the session bus: org.freedesktop.ScreenSaver
# with Inhibit and UnInhibit, and, for the tests, the number of cookies held and of calls.
import dbus
import dbus.mainloop.glib
import dbus.service
from gi.repository import GLib

INTERFACE = 'org.freedesktop.ScreenSaver'


class EconomiseurFaux(dbus.service.Object):
    def __init__(self, bus):
        super().__init__(bus, '/org/freedesktop/ScreenSaver')
        self.cookies = {}
        self.suivant = 0
        self.inhibitions = 0

    @dbus.service.method(INTERFACE, in_signature='ss', out_signature='u')
    def Inhibit(self, appli, raison):
        self.suivant += 1
        self.inhibitions += 1
        self.cookies[self.suivant] = (appli, raison)
        return self.suivant

    @dbus.service.method(INTERFACE, in_signature='u', out_signature='')
    def UnInhibit(self, cookie):
        self.cookies.pop(int(cookie), None)

    @dbus.service.method('org.zizuze.Essai', in_signature='', out_signature='uu')
    def Compte(self):
        return len(self.cookies), self.inhibitions


dbus.mainloop.glib.DBusGMainLoop(set_as_default=True)
bus = dbus.SessionBus()
objet = EconomiseurFaux(bus)
nom = dbus.service.BusName('org.freedesktop.ScreenSaver', bus)
GLib.MainLoop().run()
