#!/usr/bin/env python3
"""Peer of the name parser benchmark: a plain regular-expression parse of the same names
(title up to the first year, season code, resolution or release tag)."""
import re
import resource
import sys
import time

EXT = re.compile(r"\.(mkv|mp4|avi|m4v|mov|ts|webm)$", re.I)
CODEC = re.compile(r"\b([HhXx])\.(26[45])\b")
CROCHETS = re.compile(r"\[[^\]]*\]|\{[^}]*\}")
SEP = re.compile(r"[\s._]+")
ANNEE = re.compile(r"^(19\d\d|20\d\d)$")
CODE = re.compile(r"^(?:s(\d{1,4})(?:e(\d{1,4}))?|(\d{1,2})x(\d{2,3})|ep?(\d{1,4}))$", re.I)
RESOLUTION = re.compile(r"^(\d{3,4})[pi]$|^(4k|uhd)$", re.I)
TAGS = re.compile(r"^(multi|vff|vfq|vfi|vf|vf2|vo|vost|vostfr|french|truefrench|subfrench|english|web|webrip|"
                  r"web-dl|bluray|bdrip|dvdrip|hdtv|hdlight|remux|x26\d.*|h26\d|hevc|av1|xvid|aac|ac3|dts)$", re.I)


def analyser(nom):
    texte = EXT.sub("", nom)
    texte = CODEC.sub(lambda m: m.group(1) + m.group(2), texte)
    texte = CROCHETS.sub(" ", texte)
    texte = texte.replace("(", " ").replace(")", " ")
    jetons = [j.strip("+,-~") for j in SEP.split(texte) if j.strip("+,-~")]
    titre, annee, saison, episode, resolution = [], None, None, None, None
    fini = False
    for i, j in enumerate(jetons):
        if i >= 1 and ANNEE.match(j):
            annee = annee or int(j)
            fini = True
            continue
        m = CODE.match(j)
        if m:
            saison = saison or m.group(1) or m.group(3)
            episode = episode or m.group(2) or m.group(4) or m.group(5)
            fini = True
            continue
        m = RESOLUTION.match(j)
        if m:
            resolution = resolution or j
            fini = True
            continue
        if TAGS.match(j):
            fini = True
            continue
        if not fini:
            titre.append(j)
    return " ".join(titre), annee, saison, episode, resolution


def main():
    with open(sys.argv[1], encoding="utf-8") as f:
        noms = f.read().splitlines()
    meilleur = float("inf")
    controle = 0
    for _ in range(3):
        debut = time.perf_counter()
        for nom in noms:
            t, a, s, _e, _r = analyser(nom)
            controle += len(t) + (a or 0)
        meilleur = min(meilleur, time.perf_counter() - debut)
    pic = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    print(f"pair regex (Python {sys.version.split()[0]}) : {len(noms)} noms, {len(noms) / meilleur:.0f} noms/s, "
          f"pic mémoire {pic} Kio")


if __name__ == "__main__":
    main()
