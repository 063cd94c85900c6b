'''logind from python3-dbusmock's template, whose Inhibit can be told to refuse the next
calls (the mock method RefuserInhibit on org.freedesktop.DBus.Mock), as a busy or
denying logind would.'''

import dbus
from dbusmock import MOCK_IFACE
import dbusmock.templates.logind as _modele
from dbusmock.templates.logind import *  # noqa: F401,F403  (the template's bus names and methods)

_refus = [0]


@dbus.service.method(MAIN_IFACE, in_signature='ssss', out_signature='h')
def Inhibit(self, what, who, why, mode):
    if _refus[0] > 0:
        _refus[0] -= 1
        raise dbus.exceptions.DBusException('inhibition refusée',
                                            name='org.freedesktop.DBus.Error.AccessDenied')
    return _modele.Inhibit(self, what, who, why, mode)


@dbus.service.method(MOCK_IFACE, in_signature='u', out_signature='')
def RefuserInhibit(_, nombre):
    _refus[0] = int(nombre)
