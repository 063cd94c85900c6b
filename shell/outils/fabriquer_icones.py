#!/usr/bin/env python3
"""Draws the 64x64 RGBA file icons of the question window into question/<nom>.png, and the
128x128 document icons that saved files get in file managers into
src/fichiers/icones/zizuze-<kind>.png (the nine kinds the program writes).

A page with a folded corner and a coloured band naming the type, and the product's mark.
Pure Python (zlib only) with 4x supersampling, so the output is the same on every machine.
"""
import os
import struct
import sys
import zlib

TAILLE = 64
SUR = 4  # supersampling

# 5x7 glyphs, one string of 5 bits per row.
GLYPHES = {
    "A": ["01110", "10001", "10001", "11111", "10001", "10001", "10001"],
    "C": ["01110", "10001", "10000", "10000", "10000", "10001", "01110"],
    "D": ["11110", "10001", "10001", "10001", "10001", "10001", "11110"],
    "F": ["11111", "10000", "10000", "11110", "10000", "10000", "10000"],
    "G": ["01110", "10001", "10000", "10111", "10001", "10001", "01111"],
    "I": ["01110", "00100", "00100", "00100", "00100", "00100", "01110"],
    "J": ["00111", "00010", "00010", "00010", "00010", "10010", "01100"],
    "L": ["10000", "10000", "10000", "10000", "10000", "10000", "11111"],
    "M": ["10001", "11011", "10101", "10101", "10001", "10001", "10001"],
    "N": ["10001", "11001", "10101", "10011", "10001", "10001", "10001"],
    "O": ["01110", "10001", "10001", "10001", "10001", "10001", "01110"],
    "P": ["11110", "10001", "10001", "11110", "10000", "10000", "10000"],
    "R": ["11110", "10001", "10001", "11110", "10100", "10010", "10001"],
    "S": ["01111", "10000", "10000", "01110", "00001", "00001", "11110"],
    "T": ["11111", "00100", "00100", "00100", "00100", "00100", "00100"],
    "V": ["10001", "10001", "10001", "10001", "10001", "01010", "00100"],
    "X": ["10001", "10001", "01010", "00100", "01010", "10001", "10001"],
    "Z": ["11111", "00001", "00010", "00100", "01000", "10000", "11111"],
    "3": ["11110", "00001", "00001", "01110", "00001", "00001", "11110"],
    "4": ["00010", "00110", "01010", "10010", "11111", "00010", "00010"],
    "7": ["11111", "00001", "00010", "00100", "01000", "01000", "01000"],
}

COULEURS = {
    "pdf": (0xD9, 0x3A, 0x3A), "docx": (0x2B, 0x6C, 0xDF), "xlsx": (0x1E, 0x9A, 0x5A),
    "pptx": (0xE0, 0x61, 0x2F), "csv": (0x2F, 0x8F, 0x6A), "txt": (0x6E, 0x74, 0x8C),
    "md": (0x4A, 0x55, 0x7A), "json": (0x8A, 0x6D, 0x1E), "log": (0x5B, 0x6B, 0x73),
    "png": (0x7A, 0x4F, 0xC9), "jpg": (0x9B, 0x4F, 0xB8), "mp4": (0xC2, 0x2E, 0x63),
    "mov": (0xA8, 0x2E, 0x7E), "mp3": (0xD0, 0x3B, 0xA8), "zip": (0xC9, 0x8A, 0x12),
    "7z": (0xB0, 0x72, 0x10), "rar": (0x9C, 0x5F, 0x14),
}

# The kinds whose saved files get the program's document icon.
DOCUMENTS = ("docx", "xlsx", "pptx", "pdf", "csv", "txt", "md", "json", "log")


class Toile:
    def __init__(self, n):
        self.n = n
        self.px = [[(0, 0, 0, 0)] * n for _ in range(n)]

    def remplir(self, dedans, couleur):
        for y in range(self.n):
            for x in range(self.n):
                if dedans(x + 0.5, y + 0.5):
                    self.px[y][x] = couleur

    def remplir_rectangle(self, x0, y0, x1, y1, couleur):
        """The pixels whose centre lies in [x0, x1) x [y0, y1): remplir's result, sooner."""
        for y in range(max(0, int(y0) - 1), min(self.n, int(y1) + 1)):
            for x in range(max(0, int(x0) - 1), min(self.n, int(x1) + 1)):
                if x0 <= x + 0.5 < x1 and y0 <= y + 0.5 < y1:
                    self.px[y][x] = couleur

    def reduire(self):
        s = self.n // SUR
        sortie = []
        for y in range(s):
            ligne = []
            for x in range(s):
                r = g = b = a = 0
                for dy in range(SUR):
                    for dx in range(SUR):
                        pr, pg, pb, pa = self.px[y * SUR + dy][x * SUR + dx]
                        r += pr * pa
                        g += pg * pa
                        b += pb * pa
                        a += pa
                if a:
                    ligne.append((r // a, g // a, b // a, a // (SUR * SUR)))
                else:
                    ligne.append((0, 0, 0, 0))
            sortie.append(ligne)
        return sortie


def rectangle_arrondi(x0, y0, x1, y1, rayon):
    def dedans(x, y):
        if x < x0 or x > x1 or y < y0 or y > y1:
            return False
        cx = min(max(x, x0 + rayon), x1 - rayon)
        cy = min(max(y, y0 + rayon), y1 - rayon)
        return (x - cx) ** 2 + (y - cy) ** 2 <= rayon ** 2
    return dedans


def texte(toile, mot, cx, cy, echelle, couleur):
    largeur = len(mot) * 6 * echelle - echelle
    x0 = cx - largeur / 2
    y0 = cy - 7 * echelle / 2
    for i, c in enumerate(mot.upper()):
        g = GLYPHES[c]
        for ry, rang in enumerate(g):
            for rx, bit in enumerate(rang):
                if bit == "1":
                    gx = x0 + (i * 6 + rx) * echelle
                    gy = y0 + ry * echelle
                    toile.remplir_rectangle(gx, gy, gx + echelle, gy + echelle, couleur)


def icone_fichier(nom, fois=1):
    """The icon at TAILLE * fois pixels."""
    k = SUR * fois
    t = Toile(TAILLE * k)
    pli = 14 * k
    gauche, droite, haut, bas = 10 * k, 54 * k, 3 * k, 61 * k
    # Page outline, then the page, then the folded corner.
    contour = (0xB8, 0xBC, 0xCC, 255)
    page = (0xFA, 0xFB, 0xFD, 255)

    def forme(marge):
        def dedans(x, y):
            if not (gauche - marge <= x <= droite + marge and haut - marge <= y <= bas + marge):
                return False
            return (x - (droite - pli)) + (haut - y) <= marge * 1.41  # cut corner
        return dedans
    t.remplir(forme(1.5 * k), contour)
    t.remplir(forme(0), page)
    t.remplir(lambda x, y: droite - pli <= x <= droite and haut <= y <= haut + pli and (x - (droite - pli)) >= (y - haut),
              (0xDD, 0xE0, 0xEA, 255))
    # Coloured band with the type's name.
    couleur = COULEURS[nom] + (255,)
    t.remplir(rectangle_arrondi(4 * k, 34 * k, 60 * k, 54 * k, 4 * k), couleur)
    echelle = 2 * k if len(nom) <= 4 else k
    texte(t, nom, 32 * k, 44 * k, echelle, (255, 255, 255, 255))
    # A few lines of "text" on the page.
    for i, longueur in enumerate((30, 24, 28)):
        y = (14 + i * 6) * k
        t.remplir(lambda x, yy, y=y, longueur=longueur: 16 * k <= x <= (16 + longueur) * k and y <= yy <= y + 2 * k,
                  (0xD5, 0xD8, 0xE3, 255))
    return t.reduire()


def icone_marque():
    k = SUR
    t = Toile(TAILLE * k)
    t.remplir(rectangle_arrondi(4 * k, 4 * k, 60 * k, 60 * k, 14 * k), (0x5F, 0x62, 0xF0, 255))
    blanc = (255, 255, 255, 255)
    epais = 6.5 * k
    t.remplir(lambda x, y: 18 * k <= x <= 46 * k and 17 * k <= y <= 17 * k + epais, blanc)
    t.remplir(lambda x, y: 18 * k <= x <= 46 * k and 47 * k - epais <= y <= 47 * k, blanc)

    # The diagonal from the top right to the bottom left.
    def diagonale(x, y):
        if not (17 * k <= y <= 47 * k):
            return False
        ax, ay, bx, by = 46 * k, 17 * k + epais, 18 * k, 47 * k - epais
        dx, dy = bx - ax, by - ay
        longueur = (dx * dx + dy * dy) ** 0.5
        distance = abs(dy * x - dx * y + bx * ay - by * ax) / longueur
        return distance <= epais * 0.62
    t.remplir(diagonale, blanc)
    return t.reduire()


def png(pixels):
    taille = len(pixels)
    brut = b"".join(b"\x00" + b"".join(struct.pack("BBBB", *p) for p in ligne) for ligne in pixels)

    def bloc(genre, donnees):
        return struct.pack(">I", len(donnees)) + genre + donnees + struct.pack(">I", zlib.crc32(genre + donnees))
    return (b"\x89PNG\r\n\x1a\n" + bloc(b"IHDR", struct.pack(">IIBBBBB", taille, taille, 8, 6, 0, 0, 0))
            + bloc(b"IDAT", zlib.compress(brut, 9)) + bloc(b"IEND", b""))


def main():
    dossier = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "question")
    os.makedirs(dossier, exist_ok=True)
    for nom in COULEURS:
        with open(os.path.join(dossier, nom + ".png"), "wb") as f:
            f.write(png(icone_fichier(nom)))
    with open(os.path.join(dossier, "zizuze.png"), "wb") as f:
        f.write(png(icone_marque()))
    documents = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "src", "fichiers", "icones")
    os.makedirs(documents, exist_ok=True)
    for nom in DOCUMENTS:
        with open(os.path.join(documents, "zizuze-" + nom + ".png"), "wb") as f:
            f.write(png(icone_fichier(nom, 2)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
