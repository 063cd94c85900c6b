#!/usr/bin/env python3
"""Fake calendar provider over TLS on 127.0.0.1: authorisation page, token endpoint with PKCE,
primary calendar and its events. Writes "pret" to --pret once listening."""
import argparse
import base64
import hashlib
import http.server
import json
import ssl
import urllib.parse

JETON = "acces-essai"
COMPTE = "Ana.Essai@Exemple.test"


class Etat:
    defis = {}  # code -> (challenge, redirect_uri)


class Gestion(http.server.BaseHTTPRequestHandler):
    def log_message(self, *a):
        pass

    def repondre(self, statut, corps=None, entetes=()):
        octets = json.dumps(corps).encode() if corps is not None else b""
        self.send_response(statut)
        for n, v in entetes:
            self.send_header(n, v)
        self.send_header("Content-Type", "application/json")
        self.send_header("Content-Length", str(len(octets)))
        self.end_headers()
        self.wfile.write(octets)

    def do_GET(self):
        u = urllib.parse.urlsplit(self.path)
        q = dict(urllib.parse.parse_qsl(u.query))
        if u.path == "/o/oauth2/v2/auth":
            code = "code-%d" % (len(Etat.defis) + 1)
            Etat.defis[code] = (q.get("code_challenge"), q.get("redirect_uri"))
            retour = q["redirect_uri"] + "/?" + urllib.parse.urlencode(
                {"code": code, "state": q["state"], "scope": q["scope"]})
            return self.repondre(302, None, [("Location", retour)])
        if self.headers.get("Authorization") != "Bearer " + JETON:
            return self.repondre(401, {"error": "unauthorized"})
        if u.path == "/calendar/v3/users/me/calendarList/primary":
            return self.repondre(200, {"id": COMPTE, "summary": "Ana"})
        if u.path == "/calendar/v3/calendars/" + urllib.parse.quote(COMPTE) + "/events" or \
                u.path == "/calendar/v3/calendars/" + COMPTE + "/events":
            return self.repondre(200, {"items": [{"id": "ev1", "summary": "Répétition",
                                                  "start": {"dateTime": "2026-12-18T19:00:00+01:00"}}]})
        return self.repondre(404, {"error": "not_found"})

    def do_POST(self):
        longueur = int(self.headers.get("Content-Length", "0"))
        f = dict(urllib.parse.parse_qsl(self.rfile.read(longueur).decode()))
        if self.path != "/token" or f.get("grant_type") != "authorization_code":
            return self.repondre(400, {"error": "invalid_request"})
        defi, redirection = Etat.defis.pop(f.get("code"), (None, None))
        calcul = base64.urlsafe_b64encode(hashlib.sha256(f.get("code_verifier", "").encode()).digest())
        if defi is None or calcul.decode().rstrip("=") != defi or f.get("redirect_uri") != redirection \
                or f.get("client_secret") != "secret-essai":
            return self.repondre(400, {"error": "invalid_grant"})
        return self.repondre(200, {"access_token": JETON, "expires_in": 3600, "refresh_token": "renouv-essai",
                                   "token_type": "Bearer"})


def main():
    a = argparse.ArgumentParser()
    a.add_argument("--cert", required=True)
    a.add_argument("--key", required=True)
    a.add_argument("--port", type=int, required=True)
    a.add_argument("--pret", required=True)
    o = a.parse_args()
    serveur = http.server.ThreadingHTTPServer(("127.0.0.1", o.port), Gestion)
    contexte = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    contexte.load_cert_chain(o.cert, o.key)
    serveur.socket = contexte.wrap_socket(serveur.socket, server_side=True)
    with open(o.pret, "w") as f:
        f.write("pret\n")
    serveur.serve_forever()


if __name__ == "__main__":
    main()
