#!/usr/bin/env python3
"""Writes hors-ligne/zizuze_ohl.version.json, the manifest of the offline files.

Run after any change of those files. "sha256" digests, in the manifest's order, each file's
name, a NUL, its own SHA-256 in hexadecimal and a line feed; nothing reads it at run time.
"""
import datetime
import gzip
import hashlib
import json
import os
import sys

LANGUES = ["fr", "en", "es", "de", "it"]
FICHIERS = ["index.html", "editeur.html", "zizuze_ohl_editeur.js", "zizuze_ohl_accueil.js", "zizuze_ohl_editeur.css"] + [
    f"modeles/{langue}/vierge.{ext}" for langue in LANGUES for ext in ("docx", "xlsx", "pptx")]


def main():
    dossier = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "hors-ligne")
    empreinte = hashlib.sha256()
    octets = octets_gzip = 0
    for nom in FICHIERS:
        with open(os.path.join(dossier, nom), "rb") as f:
            donnees = f.read()
        octets += len(donnees)
        octets_gzip += len(gzip.compress(donnees, compresslevel=9, mtime=0))
        empreinte.update(nom.encode() + b"\0" + hashlib.sha256(donnees).hexdigest().encode() + b"\n")
    quand = os.environ.get("SOURCE_DATE_EPOCH")
    moment = (datetime.datetime.fromtimestamp(int(quand), datetime.timezone.utc) if quand
              else datetime.datetime.now(datetime.timezone.utc))
    manifeste = {
        "contrat": 1,
        "sha256": empreinte.hexdigest(),
        "octets": octets,
        "octetsGzip": octets_gzip,
        "construitLe": moment.strftime("%Y-%m-%dT%H:%M:%S.") + f"{moment.microsecond // 1000:03d}Z",
        "fichiers": FICHIERS,
    }
    chemin = os.path.join(dossier, "zizuze_ohl.version.json")
    with open(chemin + ".tmp", "w", encoding="utf-8") as f:
        json.dump(manifeste, f, indent=2, ensure_ascii=False)
        f.write("\n")
    os.replace(chemin + ".tmp", chemin)
    return 0


if __name__ == "__main__":
    sys.exit(main())
