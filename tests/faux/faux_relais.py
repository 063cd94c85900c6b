#!/usr/bin/env python3
"""Scriptable relay service for the relay tests (WebSocket on 127.0.0.1: ws, or wss with
--cert and --key), with a
fake phone that speaks TLS to the PC through each tunnel (ssl.MemoryBIO, records carried
as binary messages).

Binds 127.0.0.1 on a free port and prints "PORT <n>" on its first output line. Each
connection rereads the scenario file (JSON) and appends JSON lines to the journal.

Scenario:
  {"pc": [A, A, ...],      # the n-th control link ("?role=pc") gets the n-th action, the last repeats
   "telephone": {flux id: {"requete": text}}}   # what the phone sends through that tunnel
Action A:
  {"refus": status}                       the upgrade is refused with that HTTP status
  {"bienvenue": {...} | absent,           members added to {"type": "bienvenue"}
   "messages": [object | text, ...],      sent in order after the welcome (objects as JSON)
   "binaire": true,                       then one binary message
   "fermer": code,                        then close with that code (else stay open)
   "ordres_telephone": true}              and order a tunnel for each "telephone" entry as it
                                          appears in the scenario (its "client" as the phone's id)
Journal lines:
  {"evt": "pc", "n", "t", "autorisation", "agent", "chemin"}
  {"evt": "pc_fin", "n", "t", "code", "raison"}          the close the PC sent or answered
  {"evt": "tunnel", "flux", "t", "code", "raison", "reponse_b64"}
"""
import argparse
import asyncio
import base64
import http
import json
import ssl
import sys
import time
import urllib.parse

import websockets


class Relais:
    def __init__(self, scenario, journal):
        self.scenario = scenario
        self.journal = journal
        self.liens_pc = 0

    def lire_scenario(self):
        try:
            with open(self.scenario, encoding="utf-8") as f:
                return json.load(f)
        except (OSError, ValueError):
            return {}

    def noter(self, **champs):
        champs["t"] = time.monotonic()
        with open(self.journal, "a", encoding="utf-8") as f:
            f.write(json.dumps(champs) + "\n")

    def action_pc(self, n):
        actions = self.lire_scenario().get("pc") or [{}]
        return actions[min(n, len(actions) - 1)]

    async def avant(self, chemin, entetes):
        q = urllib.parse.parse_qs(urllib.parse.urlsplit(chemin).query)
        if q.get("role") == ["pc"]:
            n = self.liens_pc
            self.liens_pc += 1
            self.noter(evt="pc", n=n, autorisation=entetes.get("Authorization"),
                       agent=entetes.get("User-Agent"), chemin=chemin)
            action = self.action_pc(n)
            if "refus" in action:
                return http.HTTPStatus(action["refus"]), [], b"refus\n"
        return None

    async def servir(self, ws, chemin=None):
        chemin = chemin or ws.path
        q = urllib.parse.parse_qs(urllib.parse.urlsplit(chemin).query)
        if q.get("role") == ["pc"]:
            await self.servir_pc(ws, self.liens_pc - 1)
        elif q.get("role") == ["flux"]:
            await self.servir_tunnel(ws, q.get("flux", [""])[0])

    async def servir_pc(self, ws, n):
        action = self.action_pc(n)
        try:
            if "bienvenue" in action:
                await ws.send(json.dumps(dict(type="bienvenue", **action["bienvenue"])))
            for m in action.get("messages", []):
                await ws.send(m if isinstance(m, str) else json.dumps(m))
            if action.get("binaire"):
                await ws.send(b"\x00\x01")
            if "fermer" in action:
                await ws.close(code=action["fermer"], reason="")
            ordres = asyncio.create_task(self.ordonner(ws)) if action.get("ordres_telephone") else None
            try:
                async for _ in ws:
                    pass
            finally:
                if ordres:
                    ordres.cancel()
        except websockets.ConnectionClosed:
            pass
        self.noter(evt="pc_fin", n=n, code=ws.close_code, raison=ws.close_reason)

    async def ordonner(self, ws):
        faits = set()
        while True:
            for flux, conf in self.lire_scenario().get("telephone", {}).items():
                if flux not in faits:
                    faits.add(flux)
                    await ws.send(json.dumps({"type": "flux", "flux": flux, "client": conf.get("client", "")}))
            await asyncio.sleep(0.1)

    async def servir_tunnel(self, ws, flux):
        conf = self.lire_scenario().get("telephone", {}).get(flux)
        reponse = b""
        try:
            if conf:
                reponse = await self.telephone(ws, conf["requete"].encode())
            async for _ in ws:
                pass
        except websockets.ConnectionClosed:
            pass
        self.noter(evt="tunnel", flux=flux, code=ws.close_code, raison=ws.close_reason,
                   reponse_b64=base64.b64encode(reponse).decode())

    async def telephone(self, ws, requete):
        ctx = ssl.SSLContext(ssl.PROTOCOL_TLS_CLIENT)
        ctx.check_hostname = False
        ctx.verify_mode = ssl.CERT_NONE
        entree, sortie = ssl.MemoryBIO(), ssl.MemoryBIO()
        tls = ctx.wrap_bio(entree, sortie, server_side=False)

        async def vider():
            d = sortie.read()
            if d:
                await ws.send(d)

        async def recevoir():
            m = await ws.recv()
            entree.write(m.encode() if isinstance(m, str) else m)

        while True:
            try:
                tls.do_handshake()
                break
            except ssl.SSLWantReadError:
                await vider()
                await recevoir()
        tls.write(requete)
        await vider()
        reponse = b""
        while True:
            try:
                d = tls.read(65536)
                if not d:
                    break
                reponse += d
            except ssl.SSLWantReadError:
                await vider()
                try:
                    await recevoir()
                except websockets.ConnectionClosed:
                    break
            except (ssl.SSLZeroReturnError, ssl.SSLEOFError):
                break
        return reponse


async def principal(args):
    relais = Relais(args.scenario, args.journal)
    tls = None
    if args.cert:
        tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        tls.load_cert_chain(args.cert, args.key)
    async with websockets.serve(relais.servir, "127.0.0.1", 0, process_request=relais.avant,
                                ping_interval=None, max_size=2 ** 21, ssl=tls) as serveur:
        port = serveur.sockets[0].getsockname()[1]
        print(f"PORT {port}", flush=True)
        await asyncio.Future()


def main():
    p = argparse.ArgumentParser()
    p.add_argument("--scenario", required=True)
    p.add_argument("--journal", required=True)
    p.add_argument("--cert")
    p.add_argument("--key")
    args = p.parse_args()
    try:
        asyncio.run(principal(args))
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    sys.exit(main())
