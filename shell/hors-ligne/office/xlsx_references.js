// Cell references ("B12", "$C$3") and ranges ("A1:C4").

export const LIGNES_MAX = 1048576;
export const COLONNES_MAX = 16384;

export function lettresVersColonne(lettres) {
  let n = 0;
  for (const ch of lettres.toUpperCase()) n = n * 26 + (ch.charCodeAt(0) - 64);
  return n;
}

export function colonneVersLettres(col) {
  let s = '';
  for (let n = col; n > 0; n = Math.floor((n - 1) / 26)) s = String.fromCharCode(65 + ((n - 1) % 26)) + s;
  return s;
}

// "B12" -> { ligne: 12, col: 2 }; null for anything else.
export function lireReference(ref) {
  const m = /^\$?([A-Za-z]{1,3})\$?([1-9][0-9]{0,6})$/.exec(String(ref || '').trim());
  if (!m) return null;
  const col = lettresVersColonne(m[1]);
  const ligne = Number(m[2]);
  if (col > COLONNES_MAX || ligne > LIGNES_MAX) return null;
  return { ligne, col };
}

export const nomReference = (ligne, col) => colonneVersLettres(col) + ligne;

// "A1:C4" -> bounds; a single cell gives a one-cell range.
export function lirePlage(texte) {
  const [a, b] = String(texte || '').split(':');
  const debut = lireReference(a);
  const fin = b === undefined ? debut : lireReference(b);
  if (!debut || !fin) return null;
  return {
    l1: Math.min(debut.ligne, fin.ligne), c1: Math.min(debut.col, fin.col),
    l2: Math.max(debut.ligne, fin.ligne), c2: Math.max(debut.col, fin.col),
  };
}
