#!/usr/bin/env python3
"""Writes a folder of mixed files for the archive benchmarks: many small text files,
medium text, incompressible blocks and long logs. Usage: donnees_mixtes.py <folder> <MiB> <seed>"""
import base64, os, random, sys

racine, mio, graine = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
random.seed(graine)
budget = mio << 20


def ecrire(chemin, octets):
    os.makedirs(os.path.dirname(chemin), exist_ok=True)
    with open(chemin, "wb") as f:
        f.write(octets)


def texte(n):
    return base64.b64encode(os.urandom(n * 3 // 4 + 3))[:n]


def journal(n):
    blocs, total, k = [], 0, 0
    while total < n:
        l = b"%08d 2026-12-16 INFO service=archives requete=%06d duree=%dms\n" % (
            k, random.randint(0, 999999), random.randint(1, 500))
        blocs.append(l)
        total += len(l)
        k += 1
    return b"".join(blocs)[:n]


fabriques = {
    "petits": lambda: texte(random.randint(1024, 65536)),
    "moyens": lambda: texte(4 << 20),
    "aleatoires": lambda: os.urandom(16 << 20),
    "journaux": lambda: journal(32 << 20),
}
for nom, part in [("petits", 0.12), ("moyens", 0.30), ("aleatoires", 0.32), ("journaux", 0.26)]:
    reste, i = int(budget * part), 0
    while reste > 0:
        octets = fabriques[nom]()[:reste]
        ecrire(os.path.join(racine, nom, "%03d" % (i // 500), "f%05d.dat" % i), octets)
        reste -= len(octets)
        i += 1
