#!/usr/bin/env python3
"""Keeps the layers of src/ one way: `-I src` is global and every module links into the
program, so an include back up would otherwise compile and pass every test.

Reads scripts/couches.txt and the quoted #include lines of src/, and fails when a folder
includes one of a later line or names its namespace (`musique::`, `zizuze::musique`), when folders include each other (directly or round a loop),
when a folder of src/ is missing from the list (or listed twice, or gone), or when the
README's layer list does not name a folder in its layer.
Argument: the sources' root (default: this script's parent folder)."""

import os
import re
import sys

EXTENSIONS = ('.c', '.cpp', '.cc', '.h', '.hpp', '.inc', '.ipp')
INCLUSION = re.compile(r'^\s*#\s*include\s*"([^"]+)"')


def lire_couches(chemin):
    """Returns ({folder: line index}, {folder: README layer number}, problems)."""
    rang, couche, problemes = {}, {}, []
    numero, ligne_rang = None, -1
    with open(chemin, encoding='utf-8') as f:
        for n, ligne in enumerate(f, 1):
            ligne = ligne.split('#', 1)[0].strip()
            if not ligne:
                continue
            if ligne.startswith('=='):
                numero = int(ligne[2:].split()[0])
                continue
            ligne_rang += 1
            for dossier in ligne.split():
                if dossier in rang:
                    problemes.append(f'{chemin}:{n} : « {dossier} » est déjà placé')
                rang[dossier] = ligne_rang
                couche[dossier] = numero
    return rang, couche, problemes


def inclusions(src, dossiers):
    """{folder: {included folder: first 'file:line'}} over the quoted includes."""
    graphe = {d: {} for d in dossiers}
    for racine, _, fichiers in os.walk(src):
        relatif = os.path.relpath(racine, src)
        dossier = relatif.split(os.sep)[0] if relatif != '.' else None
        for nom in sorted(fichiers):
            if not nom.endswith(EXTENSIONS):
                continue
            chemin = os.path.join(racine, nom)
            source = dossier if dossier is not None else '.'
            with open(chemin, encoding='utf-8', errors='replace') as f:
                for n, ligne in enumerate(f, 1):
                    m = INCLUSION.match(ligne)
                    if not m or '/' not in m.group(1):
                        continue
                    cible = m.group(1).split('/')[0]
                    # A path beside the including file is its own folder's, not a module's.
                    if os.path.exists(os.path.join(racine, m.group(1))) and racine != src:
                        continue
                    if cible in graphe and cible != source:
                        graphe.setdefault(source, {}).setdefault(
                            cible, f'{os.path.relpath(chemin, os.path.dirname(src))}:{n}')
    return graphe


QUALIFICATIF = re.compile(r'\bzizuze::([a-z_][a-z0-9_]*)\b|\b([a-z_][a-z0-9_]*)::')
CHAINE = re.compile(r'"(?:\\.|[^"\\])*"')


def espaces_hors_src(racine):
    """Top namespaces under zizuze:: opened outside src/ (the archive engine's `archives`):
    a qualifier with such a name does not tell which one it means, so it is not judged."""
    noms = set()
    for dossier in ('archives-coeur',):
        for r, _, fichiers in os.walk(os.path.join(racine, dossier)):
            for nom in fichiers:
                if nom.endswith(EXTENSIONS):
                    with open(os.path.join(r, nom), encoding='utf-8', errors='replace') as f:
                        noms.update(re.findall(r'namespace\s+zizuze::([a-z_][a-z0-9_]*)', f.read()))
    return noms


def qualificatifs(src, rang, exclus):
    """'file:line : folder names upper' for each namespace qualifier of a folder of a later line,
    comments and string literals left out."""
    problemes = []
    for racine, _, fichiers in os.walk(src):
        relatif = os.path.relpath(racine, src)
        if relatif == '.':
            continue
        dossier = relatif.split(os.sep)[0]
        for nom in sorted(fichiers):
            if not nom.endswith(EXTENSIONS):
                continue
            chemin = os.path.join(racine, nom)
            vus = set()
            with open(chemin, encoding='utf-8', errors='replace') as f:
                for n, ligne in enumerate(f, 1):
                    code = CHAINE.sub('""', ligne.split('//', 1)[0])
                    for m in QUALIFICATIF.finditer(code):
                        cible = m.group(1) or m.group(2)
                        if (cible in rang and cible != dossier and cible not in exclus and dossier in rang
                                and rang[cible] > rang[dossier] and cible not in vus):
                            vus.add(cible)
                            problemes.append(f'{os.path.relpath(chemin, os.path.dirname(src))}:{n} : '
                                             f'{dossier} nomme {cible}::, qui est au-dessus de lui')
    return problemes


def boucles(graphe):
    """The loops of the include graph, each once, as lists of folders."""
    vues, trouvees = set(), []
    etat = {}

    def visiter(d, pile):
        etat[d] = 'en cours'
        pile.append(d)
        for c in sorted(graphe.get(d, {})):
            if etat.get(c) == 'en cours':
                boucle = pile[pile.index(c):]
                cle = frozenset(boucle)
                if cle not in vues:
                    vues.add(cle)
                    trouvees.append(boucle + [c])
            elif c not in etat:
                visiter(c, pile)
        pile.pop()
        etat[d] = 'fini'

    for d in sorted(graphe):
        if d not in etat:
            visiter(d, [])
    return trouvees


def verifier_readme(readme, couche):
    """Each folder named as `src/<folder>/` in the README's item of its layer."""
    with open(readme, encoding='utf-8') as f:
        texte = f.read()
    debut = texte.find('- Layers')
    if debut < 0:
        return [f'{readme} : pas de liste des couches (« - Layers »)']
    fin = texte.find('\n- ', debut + 1)
    liste = texte[debut:fin if fin >= 0 else len(texte)]
    items = {int(m.group(1)): m.start() for m in re.finditer(r'^\s+(\d)\. ', liste, re.M)}
    bornes = sorted(items.items(), key=lambda x: x[1]) + [(None, len(liste))]
    textes = {num: liste[pos:bornes[i + 1][1]] for i, (num, pos) in enumerate(bornes[:-1])}
    problemes = []
    for dossier, num in sorted(couche.items()):
        if num not in textes:
            problemes.append(f'{readme} : la liste des couches n\'a pas d\'élément {num}')
        elif f'`src/{dossier}/`' not in textes[num]:
            problemes.append(f'{readme} : la couche {num} ne nomme pas `src/{dossier}/`')
    return sorted(set(problemes))


def main():
    racine = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else
                             os.path.join(os.path.dirname(__file__), '..'))
    src = os.path.join(racine, 'src')
    rang, couche, problemes = lire_couches(os.path.join(racine, 'scripts', 'couches.txt'))
    dossiers = sorted(d for d in os.listdir(src) if os.path.isdir(os.path.join(src, d)))
    for d in dossiers:
        if d not in rang:
            problemes.append(f'src/{d}/ n\'est placé dans aucune couche (scripts/couches.txt)')
    for d in sorted(set(rang) - set(dossiers)):
        problemes.append(f'scripts/couches.txt place « {d} », qui n\'est pas un dossier de src/')
    rang['.'] = max(rang.values(), default=0)
    graphe = inclusions(src, dossiers)
    for source, cibles in sorted(graphe.items()):
        for cible, ou in sorted(cibles.items()):
            if source in rang and cible in rang and rang[cible] > rang[source]:
                problemes.append(f'{ou} : {source} inclut {cible}, qui est au-dessus de lui')
    problemes += qualificatifs(src, rang, espaces_hors_src(racine))
    for boucle in boucles(graphe):
        etapes = ', '.join(f'{a} → {b} ({graphe[a][b]})' for a, b in zip(boucle, boucle[1:]))
        problemes.append(f'inclusions en boucle : {etapes}')
    problemes += verifier_readme(os.path.join(racine, 'README.md'), couche)
    for p in problemes:
        print(p)
    if problemes:
        return 1
    print(f'{len(dossiers)} dossiers, inclusions et noms dans le sens des couches')
    return 0


if __name__ == '__main__':
    sys.exit(main())
