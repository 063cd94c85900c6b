'''A Secret Service stand-in for python3-dbusmock: one unlocked "login" collection (alias
"default"), plain sessions, the items given as parameters, and a store that fails while
refusal is on (as a keyring that locked itself or went away mid-call): the parameter
"refuser", then the method org.zizuze.Essai.Refuser(b) on the main object.

Parameters (JSON): {"elements": [{"attributs": {...}, "libelle": "...", "secret": "..."}],
"refuser": true}
'''

import dbus
from dbusmock import mockobject

BUS_NAME = 'org.freedesktop.secrets'
MAIN_OBJ = '/org/freedesktop/secrets'
MAIN_IFACE = 'org.freedesktop.Secret.Service'
SYSTEM_BUS = False

COLLECTION_IFACE = 'org.freedesktop.Secret.Collection'
ITEM_IFACE = 'org.freedesktop.Secret.Item'
COLLECTION = '/org/freedesktop/secrets/collection/login'
SESSION = '/org/freedesktop/secrets/session/s1'

etat = {'suivant': 1, 'refuser': False, 'elements': {}, 'principal': None}


def chemins():
    return dbus.Array([dbus.ObjectPath(c) for c in etat['elements']], signature='o')


def trouver(attributs):
    return [c for c, e in etat['elements'].items()
            if all(e['attributs'].get(k) == v for k, v in attributs.items())]


def ajouter(attributs, libelle, secret):
    chemin = '%s/%d' % (COLLECTION, etat['suivant'])
    etat['suivant'] += 1
    etat['elements'][chemin] = {'attributs': dict(attributs), 'secret': bytes(secret)}
    etat['principal'].AddObject(chemin, ITEM_IFACE, {
        'Locked': False,
        'Attributes': dbus.Dictionary(attributs, signature='ss'),
        'Label': libelle,
        'Created': dbus.UInt64(0),
        'Modified': dbus.UInt64(0),
    }, [
        ('Delete', '', 'o', lambda self: supprimer(chemin)),
        ('GetSecret', 'o', '(oayays)', lambda self, session: secret_de(chemin)),
    ])
    mockobject.objects[COLLECTION].UpdateProperties(COLLECTION_IFACE, {'Items': chemins()})
    return chemin


def supprimer(chemin):
    etat['elements'].pop(chemin, None)
    etat['principal'].RemoveObject(chemin)
    mockobject.objects[COLLECTION].UpdateProperties(COLLECTION_IFACE, {'Items': chemins()})
    return dbus.ObjectPath('/')


def secret_de(chemin):
    return (dbus.ObjectPath(SESSION), dbus.ByteArray(b''), dbus.ByteArray(etat['elements'][chemin]['secret']),
            'text/plain')


def ouvrir_session(self, algorithme, entree):
    if algorithme != 'plain':
        raise dbus.exceptions.DBusException('algorithme non pris en charge', name='org.freedesktop.DBus.Error.NotSupported')
    return (dbus.String('', variant_level=1), dbus.ObjectPath(SESSION))


def chercher(self, attributs):
    return (dbus.Array([dbus.ObjectPath(c) for c in trouver(attributs)], signature='o'), dbus.Array([], signature='o'))


def secrets(self, elements, session):
    return dbus.Dictionary({dbus.ObjectPath(c): secret_de(c) for c in elements if c in etat['elements']},
                           signature='o(oayays)')


def creer(self, proprietes, secret, remplacer):
    if etat['refuser']:
        raise dbus.exceptions.DBusException('le trousseau a refusé l\'écriture', name='org.freedesktop.Secret.Error.IsLocked')
    attributs = dict(proprietes.get('org.freedesktop.Secret.Item.Attributes', {}))
    libelle = str(proprietes.get('org.freedesktop.Secret.Item.Label', ''))
    if remplacer:
        for chemin in trouver(attributs):
            if etat['elements'][chemin]['attributs'] == attributs:
                etat['elements'][chemin]['secret'] = bytes(secret[2])
                return (dbus.ObjectPath(chemin), dbus.ObjectPath('/'))
    return (dbus.ObjectPath(ajouter(attributs, libelle, secret[2])), dbus.ObjectPath('/'))


def load(mock, parameters):
    etat['principal'] = mock
    etat['refuser'] = bool(parameters.get('refuser', False))
    mock.AddProperty(MAIN_IFACE, 'Collections', dbus.Array([dbus.ObjectPath(COLLECTION)], signature='o'))
    mock.AddMethods(MAIN_IFACE, [
        ('OpenSession', 'sv', 'vo', ouvrir_session),
        ('SearchItems', 'a{ss}', 'aoao', chercher),
        ('GetSecrets', 'aoo', 'a{o(oayays)}', secrets),
        ('ReadAlias', 's', 'o', lambda self, nom: dbus.ObjectPath(COLLECTION if nom == 'default' else '/')),
        ('Unlock', 'ao', 'aoo', lambda self, objets: (objets, dbus.ObjectPath('/'))),
        ('Lock', 'ao', 'aoo', lambda self, objets: (dbus.Array([], signature='o'), dbus.ObjectPath('/'))),
    ])
    mock.AddMethods('org.zizuze.Essai', [
        ('Refuser', 'b', '', lambda self, refuser: etat.update(refuser=bool(refuser))),
    ])
    mock.AddObject(COLLECTION, COLLECTION_IFACE, {
        'Items': dbus.Array([], signature='o'),
        'Label': 'login',
        'Locked': False,
        'Created': dbus.UInt64(0),
        'Modified': dbus.UInt64(0),
    }, [
        ('CreateItem', 'a{sv}(oayays)b', 'oo', creer),
        ('SearchItems', 'a{ss}', 'ao', lambda self, attributs: dbus.Array(
            [dbus.ObjectPath(c) for c in trouver(attributs)], signature='o')),
    ])
    for e in parameters.get('elements', []):
        ajouter(e['attributs'], e.get('libelle', ''), e['secret'].encode('utf-8'))
