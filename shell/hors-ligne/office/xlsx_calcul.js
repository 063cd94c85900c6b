// Recalculation of a workbook's formulas after a change, on the formula engine from npm.
// The values cached in the file are trusted at opening; after a change, the formulas that
// depend on the changed cell (directly or not) are worked out again, and their cached values
// are rewritten where they differ. A formula the engine cannot work out (a function it lacks,
// a loop, a link to another file) keeps its cached value, and the workbook then asks the office
// suite that opens it next to recalculate everything.
import FormulaParser from 'fast-formula-parser';
import { lirePlage, LIGNES_MAX, COLONNES_MAX } from './xlsx_references.js';
import { versSaisie } from './xlsx_formules.js';

const { FormulaError, DepParser } = FormulaParser;


class Incalculable extends Error {}

const VOLATILES = /(^|[^A-Za-z0-9_.])(INDIRECT|OFFSET|NOW|TODAY|RAND|RANDBETWEEN|CELL|INFO)\s*\(/i;

// "Feuil1!$A$1:$B$3", "'Ma feuille'!$C$2" -> reference of the engine; null for anything else.
function lireNomDefini(texte) {
  const m = /^(?:'((?:[^']|'')+)'|([^'!:()+\-*/,;"]+))!(\$?[A-Za-z]{1,3}\$?\d+(?::\$?[A-Za-z]{1,3}\$?\d+)?)$/.exec(texte.trim());
  if (!m) return null;
  const feuille = m[1] !== undefined ? m[1].replace(/''/g, "'") : m[2];
  const p = lirePlage(m[3]);
  if (!p) return null;
  if (p.l1 === p.l2 && p.c1 === p.c2) return { sheet: feuille, row: p.l1, col: p.c1 };
  return { sheet: feuille, from: { row: p.l1, col: p.c1 }, to: { row: p.l2, col: p.c2 } };
}

export class Calcul {
  constructor(classeur) {
    this.classeur = classeur;
    this.index = null; // built at the first change
    const surNom = (nom, feuille) => this._nomDefini(nom, feuille);
    this.moteur = new FormulaParser({
      onCell: (ref) => this._valeurReference(ref),
      onRange: (ref) => this._valeursPlage(ref),
      onVariable: surNom,
    });
    this.dependances = new DepParser({ onVariable: surNom });
  }

  _nomDefini(nom, nomFeuille) {
    const cl = this.classeur;
    const bas = String(nom).toLowerCase();
    const indexFeuille = cl.feuilles.findIndex((f) => f.nom === nomFeuille);
    const def = cl.noms.find((n) => n.nom.toLowerCase() === bas && n.feuille === indexFeuille)
      || cl.noms.find((n) => n.nom.toLowerCase() === bas && n.feuille === null);
    return def ? lireNomDefini(def.texte) || undefined : undefined;
  }

  // ---- dependencies: which formulas read which cells ----

  _refs(feuille, cellule) {
    const texte = feuille.formuleDe(cellule);
    if (texte === null) return [];
    try {
      return this.dependances.parse(versSaisie(texte), { sheet: feuille.nom, row: cellule.ligne, col: cellule.col });
    } catch {
      return [];
    }
  }

  _construireIndex() {
    this.index = { cellules: new Map(), plages: [], volatiles: new Set() };
    for (const f of this.classeur.feuilles) {
      if (!f.editable) continue;
      for (const c of f.cellules.values()) this.connaitre(f, c);
    }
  }

  static _cle(nomFeuille, ligne, col) {
    return `${String(nomFeuille).toLowerCase()}!${(ligne - 1) * COLONNES_MAX + (col - 1)}`;
  }

  // Adds a formula cell's references to the index.
  connaitre(feuille, cellule) {
    if (!this.index || !cellule || feuille.formuleDe(cellule) === null) return;
    const noeud = { feuille, cellule };
    cellule.refs = this._refs(feuille, cellule);
    if (VOLATILES.test(versSaisie(feuille.formuleDe(cellule)))) this.index.volatiles.add(noeud);
    for (const r of cellule.refs) {
      const nomFeuille = r.sheet || feuille.nom;
      if (r.from) {
        this.index.plages.push({ feuille: nomFeuille.toLowerCase(), l1: r.from.row, c1: r.from.col, l2: r.to.row, c2: r.to.col, noeud });
      } else {
        const cle = Calcul._cle(nomFeuille, r.row, r.col);
        if (!this.index.cellules.has(cle)) this.index.cellules.set(cle, new Set());
        this.index.cellules.get(cle).add(noeud);
      }
    }
    cellule.noeud = noeud;
  }

  // Takes a cell's formula out of the index before it changes.
  oublier(feuille, ligne, col) {
    if (!this.index) this._construireIndex();
    const cellule = feuille.cellule(ligne, col);
    if (!cellule || !cellule.noeud) return;
    const noeud = cellule.noeud;
    for (const r of cellule.refs || []) {
      if (!r.from) this.index.cellules.get(Calcul._cle(r.sheet || feuille.nom, r.row, r.col))?.delete(noeud);
    }
    this.index.plages = this.index.plages.filter((p) => p.noeud !== noeud);
    this.index.volatiles.delete(noeud);
    cellule.noeud = null;
  }

  _dependants(nomFeuille, ligne, col) {
    const res = [];
    const set = this.index.cellules.get(Calcul._cle(nomFeuille, ligne, col));
    if (set) res.push(...set);
    const bas = nomFeuille.toLowerCase();
    for (const p of this.index.plages) {
      if (p.feuille === bas && ligne >= p.l1 && ligne <= p.l2 && col >= p.c1 && col <= p.c2) res.push(p.noeud);
    }
    return res;
  }

  // ---- evaluation ----

  _valeurMoteur(v) {
    if (v === null || v === undefined) return null;
    if (typeof v === 'object' && v.erreur) return new FormulaError(v.erreur);
    return v;
  }

  _valeurReference({ sheet, row, col }) {
    const feuille = this.classeur.feuilleNommee(sheet);
    if (!feuille) return FormulaError.REF;
    const c = feuille.cellule(row, col);
    if (!c) return null;
    return this._valeurMoteur(this._valeurCellule(feuille, c));
  }

  _valeursPlage({ sheet, from, to }) {
    const feuille = this.classeur.feuilleNommee(sheet);
    if (!feuille) throw FormulaError.REF;
    const l2 = Math.min(to.row, Math.max(feuille.maxLigneContenu, from.row), LIGNES_MAX);
    const c2 = Math.min(to.col, Math.max(feuille.maxColContenu, from.col), COLONNES_MAX);
    const lignes = [];
    for (let l = from.row; l <= l2; l++) {
      const ligne = [];
      for (let k = from.col; k <= c2; k++) {
        const c = feuille.cellule(l, k);
        ligne.push(c ? this._valeurMoteur(this._valeurCellule(feuille, c)) : null);
      }
      lignes.push(ligne);
    }
    return lignes;
  }

  // The value of a cell during a recalculation: worked out again when it is to be.
  _valeurCellule(feuille, c) {
    if (!this.aFaire || !this.aFaire.has(c)) {
      if (c.incalculable) throw new Incalculable();
      return c.valeur;
    }
    if (this.faits.has(c)) {
      const r = this.faits.get(c);
      if (!r.ok) throw new Incalculable();
      return r.valeur;
    }
    if (this.enCours.has(c)) {
      this.boucle = true;
      throw new Incalculable();
    }
    this.enCours.add(c);
    let r;
    try {
      r = { ok: true, valeur: this._evaluer(feuille, c) };
    } catch {
      r = { ok: false };
    }
    this.enCours.delete(c);
    this.faits.set(c, r);
    if (!r.ok) throw new Incalculable();
    return r.valeur;
  }

  _evaluer(feuille, c) {
    const texte = feuille.formuleDe(c);
    let r;
    try {
      r = this.moteur.parse(versSaisie(texte), { sheet: feuille.nom, row: c.ligne, col: c.col });
    } catch (e) {
      // The engine's own failures (syntax it does not know, a missing function, a loop
      // met further down) are not the formula's result.
      if (e instanceof FormulaError && e.error !== '#ERROR!') return { erreur: e.error };
      throw new Incalculable();
    }
    return Calcul.versValeur(r);
  }

  static versValeur(r) {
    if (Array.isArray(r)) r = Array.isArray(r[0]) ? r[0][0] : r[0];
    if (r instanceof FormulaError) {
      if (r.error === '#ERROR!') throw new Incalculable();
      return { erreur: r.error };
    }
    if (r === null || r === undefined) return 0;
    if (typeof r === 'number') return Number.isFinite(r) ? r : { erreur: '#NUM!' };
    if (typeof r === 'boolean' || typeof r === 'string') return r;
    throw new Incalculable();
  }

  // After a change of (ligne, col): recalculates what depends on it; returns the cells
  // whose value changed (the changed cell itself is the caller's).
  recalculer(feuille, ligne, col) {
    if (!this.index) this._construireIndex();
    const aFaire = new Map();
    const file = [[feuille.nom, ligne, col]];
    const propre = feuille.cellule(ligne, col);
    if (propre && feuille.formuleDe(propre) !== null) aFaire.set(propre, feuille);
    // Formulas whose references are only known when worked out (INDIRECT, OFFSET) or that
    // change by themselves are worked out at every change, as office suites do.
    for (const n of this.index.volatiles) {
      if (aFaire.has(n.cellule)) continue;
      aFaire.set(n.cellule, n.feuille);
      file.push([n.feuille.nom, n.cellule.ligne, n.cellule.col]);
    }
    while (file.length) {
      const [nom, l, k] = file.pop();
      for (const n of this._dependants(nom, l, k)) {
        if (aFaire.has(n.cellule)) continue;
        aFaire.set(n.cellule, n.feuille);
        file.push([n.feuille.nom, n.cellule.ligne, n.cellule.col]);
      }
    }
    this.aFaire = aFaire;
    this.faits = new Map();
    this.enCours = new Set();
    this.boucle = false;
    const changees = [];
    for (const [c, f] of aFaire) {
      const avant = c.valeur;
      try {
        this._valeurCellule(f, c);
      } catch {
        // kept below as it was
      }
      const r = this.faits.get(c);
      if (!r || !r.ok) {
        this.classeur.recalculDemande = true;
        // Marked for the grid (a loop, or what the engine lacks); the file keeps its value,
        // and formulas reading this cell cannot be worked out either.
        c.incalculable = this.boucle ? 'boucle' : 'inconnu';
        continue;
      }
      c.incalculable = null;
      const pareil = Calcul.memeValeur(avant, r.valeur);
      if (c === propre || !pareil) f.ecrireResultat(c, r.valeur);
      if (c !== propre && !pareil) changees.push({ feuille: f, ligne: c.ligne, col: c.col });
    }
    this.aFaire = null;
    return changees;
  }

  static memeValeur(a, b) {
    if (a && typeof a === 'object' && b && typeof b === 'object') return a.erreur === b.erreur;
    return a === b;
  }
}
