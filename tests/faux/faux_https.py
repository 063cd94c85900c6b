#!/usr/bin/env python3
"""Scriptable HTTPS server for the network tests, with fake TMDB, Wikidata and Wikipedia.

Binds 127.0.0.1 (or --adresse, another loopback address) on a free port (or --port) and prints "PORT <n>" on its first output line. Each request
rereads the scenario file (JSON), so a test can change it between requests, and appends one
JSON line to the journal: monotonic time, host, path and headers.

Scenario:
  {"routes": [{"hote": "h" (optional), "chemin": "/exact?q" | "prefixe": "/p",
               "action": A | "suite": [A, A, ...]}],          # suite: n-th request gets n-th
   "tmdb": {"cle": "..."},                                      # key accepted by /3/authentication
   "wikidata": {"entites": {id: entity}, "recherche": {srsearch: [ids]}, "noms": {search: [ids]}},
   "wikipedia": {"fr.wikipedia.org": {page name: extract text}}}   # summaries and action-API extracts
Action A:
  {"brut": text | "brut_b64": b64}                 raw bytes written as they are
  {"statut": n, "entetes": [[name, value]], "corps": text | "corps_b64": b64 | "fichier": path | "taille": n,
   "chunked": bool, "sans_longueur": bool}         a built response
  common: "morceau": n (write in pieces of n bytes), "pause": s (between pieces),
          "fin": "propre" (TLS close_notify) | "coupee" (TCP close only), default "propre"
"""
import argparse
import base64
import json
import os
import socket
import socketserver
import ssl
import sys
import threading
import time
import urllib.parse

BLOC = bytes(range(256)) * 4096  # 1 MiB of a fixed pattern


class Etat:
    def __init__(self, scenario, journal):
        self.scenario = scenario
        self.journal = journal
        self.verrou = threading.Lock()
        self.compteurs = {}

    def lire_scenario(self):
        try:
            with open(self.scenario, encoding="utf-8") as f:
                return json.load(f)
        except (OSError, ValueError):
            return {}

    def noter(self, hote, chemin, entetes):
        ligne = json.dumps({"t": time.monotonic(), "hote": hote, "chemin": chemin, "entetes": entetes})
        with self.verrou:
            with open(self.journal, "a", encoding="utf-8") as f:
                f.write(ligne + "\n")

    def compter(self, cle):
        with self.verrou:
            n = self.compteurs.get(cle, 0)
            self.compteurs[cle] = n + 1
            return n


def reponse_json(statut, valeur):
    return {"statut": statut, "entetes": [["Content-Type", "application/json"]],
            "corps": json.dumps(valeur, ensure_ascii=False)}


def service_tmdb(scenario, chemin, requete, entetes):
    cle = scenario.get("tmdb", {}).get("cle")
    donnee = None
    auth = entetes.get("authorization", "")
    if auth.startswith("Bearer "):
        donnee = auth[7:]
    else:
        donnee = requete.get("api_key", [None])[0]
    if cle is None or donnee != cle:
        return reponse_json(401, {"success": False, "status_code": 7})
    if chemin == "/3/authentication":
        return reponse_json(200, {"success": True})
    return reponse_json(404, {"success": False, "status_code": 34})


def service_wikidata(scenario, chemin, requete):
    wd = scenario.get("wikidata", {})
    p = {k: v[0] for k, v in requete.items()}
    if chemin != "/w/api.php":
        return reponse_json(404, {})
    action = p.get("action")
    if action == "wbgetentities":
        entites = {}
        for i in p.get("ids", "").split("|"):
            if not i:
                continue
            entites[i] = wd.get("entites", {}).get(i, {"id": i, "missing": ""})
        return reponse_json(200, {"entities": entites, "success": 1})
    if action == "query" and p.get("list") == "search":
        ids = wd.get("recherche", {}).get(p.get("srsearch", ""), [])
        return reponse_json(200, {"query": {"search": [{"ns": 0, "title": i} for i in ids]}})
    if action == "wbsearchentities":
        ids = wd.get("noms", {}).get(p.get("search", ""), [])
        return reponse_json(200, {"search": [{"id": i} for i in ids], "success": 1})
    return reponse_json(400, {"error": "action"})


def service_wikipedia(scenario, hote, chemin, requete):
    prefixe = "/api/rest_v1/page/summary/"
    pages = scenario.get("wikipedia", {}).get(hote, {})
    if chemin == "/w/api.php" and requete.get("prop", [""])[0] == "extracts":
        titre = requete.get("titles", [""])[0]
        page = {"title": titre, "extract": pages[titre]} if titre in pages else {"title": titre, "missing": True}
        return reponse_json(200, {"query": {"pages": [page]}})
    if chemin.startswith(prefixe):
        nom = urllib.parse.unquote(chemin[len(prefixe):])
        if nom in pages:
            return reponse_json(200, {"title": nom, "extract": pages[nom]})
    return reponse_json(404, {"title": "Not found."})


def choisir(etat, scenario, hote, chemin, entetes):
    for index, route in enumerate(scenario.get("routes", [])):
        if "hote" in route and route["hote"] != hote:
            continue
        if "chemin" in route and route["chemin"] != chemin:
            continue
        if "prefixe" in route and not chemin.startswith(route["prefixe"]):
            continue
        if "suite" in route:
            n = etat.compter(index)
            suite = route["suite"]
            return suite[min(n, len(suite) - 1)]
        return route["action"]
    url = urllib.parse.urlsplit(chemin)
    requete = urllib.parse.parse_qs(url.query, keep_blank_values=True)
    if hote == "api.themoviedb.org":
        return service_tmdb(scenario, url.path, requete, entetes)
    if hote == "www.wikidata.org":
        return service_wikidata(scenario, url.path, requete)
    if hote.endswith(".wikipedia.org"):
        return service_wikipedia(scenario, hote, url.path, requete)
    return {"statut": 404, "corps": "inconnu\n"}


def octets_de(action):
    if "brut_b64" in action:
        return [base64.b64decode(action["brut_b64"])]
    if "brut" in action:
        return [action["brut"].encode("utf-8")]
    statut = action.get("statut", 200)
    entetes = list(action.get("entetes", []))
    morceaux = action.get("chunked", False)
    if "taille" in action:
        taille = int(action["taille"])
        corps = None
    elif "corps_b64" in action:
        corps = base64.b64decode(action["corps_b64"])
        taille = len(corps)
    elif "fichier" in action:
        with open(action["fichier"], "rb") as f:
            corps = f.read()
        taille = len(corps)
    else:
        corps = action.get("corps", "").encode("utf-8")
        taille = len(corps)
    if morceaux:
        entetes.append(["Transfer-Encoding", "chunked"])
    elif not action.get("sans_longueur", False):
        entetes.append(["Content-Length", str(taille)])
    tete = f"HTTP/1.1 {statut} Etat\r\n" + "".join(f"{n}: {v}\r\n" for n, v in entetes) + "\r\n"
    parties = [tete.encode("utf-8")]
    if corps is not None:
        if morceaux and corps:
            parties.append(b"%x\r\n%s\r\n" % (len(corps), corps))
        elif corps:
            parties.append(corps)
    else:
        reste = taille
        while reste > 0:
            n = min(reste, len(BLOC))
            parties.append(b"%x\r\n" % n + BLOC[:n] + b"\r\n" if morceaux else memoryview(BLOC)[:n])
            reste -= n
    if morceaux:
        parties.append(b"0\r\n\r\n")
    return parties


class Gestionnaire(socketserver.BaseRequestHandler):
    def handle(self):
        etat = self.server.etat
        try:
            flux = self.server.contexte.wrap_socket(self.request, server_side=True)
        except (ssl.SSLError, OSError):
            return
        try:
            self.servir(etat, flux)
        except (ssl.SSLError, OSError):
            pass
        finally:
            try:
                flux.close()
            except OSError:
                pass

    def servir(self, etat, flux):
        tampon = b""
        while b"\r\n\r\n" not in tampon:
            bloc = flux.recv(4096)
            if not bloc or len(tampon) > 65536:
                return
            tampon += bloc
        tete = tampon.split(b"\r\n\r\n", 1)[0].decode("utf-8", "replace").split("\r\n")
        parties = tete[0].split(" ")
        chemin = parties[1] if len(parties) > 1 else ""
        entetes = {}
        for ligne in tete[1:]:
            if ":" in ligne:
                n, v = ligne.split(":", 1)
                entetes[n.strip().lower()] = v.strip()
        hote = entetes.get("host", "")
        etat.noter(hote, chemin, entetes)
        scenario = etat.lire_scenario()
        action = choisir(etat, scenario, hote, chemin, entetes)
        parties = octets_de(action)
        morceau = int(action.get("morceau", 0))
        pause = float(action.get("pause", 0))
        if morceau > 0:
            donnees = b"".join(parties)
            for i in range(0, len(donnees), morceau):
                flux.sendall(donnees[i:i + morceau])
                if pause:
                    time.sleep(pause)
        else:
            for partie in parties:
                flux.sendall(partie)
        if action.get("fin", "propre") == "propre":
            try:
                flux.unwrap()
            except (ssl.SSLError, OSError):
                pass
        else:
            # Close the TCP connection without the TLS closing message.
            self.request.shutdown(socket.SHUT_RDWR)


class Serveur(socketserver.ThreadingMixIn, socketserver.TCPServer):
    daemon_threads = True
    allow_reuse_address = True


def main():
    a = argparse.ArgumentParser()
    a.add_argument("--cert", required=True)
    a.add_argument("--key", required=True)
    a.add_argument("--scenario", required=True)
    a.add_argument("--journal", required=True)
    a.add_argument("--sans-entree", action="store_true", help="do not end with standard input")
    a.add_argument("--port", type=int, default=0, help="a given port (443 for the program's own client)")
    a.add_argument("--adresse", default="127.0.0.1", help="another loopback address, whose port 443 is free")
    args = a.parse_args()
    contexte = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    contexte.load_cert_chain(args.cert, args.key)
    serveur = Serveur((args.adresse, args.port), Gestionnaire)
    serveur.contexte = contexte
    serveur.etat = Etat(args.scenario, args.journal)
    print(f"PORT {serveur.server_address[1]}", flush=True)
    # Ends with the test that started us (its end closes our standard input).
    if not args.sans_entree:
        threading.Thread(target=lambda: (sys.stdin.read(), os._exit(0)), daemon=True).start()
    serveur.serve_forever()


if __name__ == "__main__":
    main()
