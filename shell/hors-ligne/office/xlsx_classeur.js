// The workbook of an xlsx package: its sheets, cells, shared strings and number formats,
// read from the parts and changed in place. Only the edited cells' <c> elements (and the
// formulas recalculated because of them) change in a sheet; every other part stays as it was.
import { ErreurDocument } from './paquet.js';
import { codeIntegre } from './xlsx_format.js';
import { lireReference, nomReference, lirePlage, COLONNES_MAX } from './xlsx_references.js';
import { deplacerFormule, versFichier } from './xlsx_formules.js';
import { Calcul } from './xlsx_calcul.js';

const illisible = (message) => new ErreurDocument('illisible', message);
const TYPE_FEUILLE = /\/worksheet$/;

const enfants = (el, nom) => (el ? Array.from(el.childNodes).filter((n) => n.nodeType === 1 && n.localName === nom) : []);
const enfant = (el, nom) => enfants(el, nom)[0] || null;

// The text of a shared string or inline string (rich runs joined, phonetic hints left out).
function texteRiche(el) {
  let t = '';
  for (const n of Array.from(el.childNodes)) {
    if (n.nodeType !== 1) continue;
    if (n.localName === 't') t += n.textContent;
    else if (n.localName === 'r') t += enfants(n, 't').map((x) => x.textContent).join('');
  }
  return t;
}

// The r:id of an element, whatever the prefix of the relationships namespace.
function idRelation(el) {
  for (const a of Array.from(el.attributes)) {
    if (a.localName === 'id' && a.namespaceURI) return a.value;
  }
  return null;
}

export class Feuille {
  constructor(classeur, nom, sheetId, partie, visible) {
    this.classeur = classeur;
    this.nom = nom;
    this.sheetId = sheetId;
    this.partie = partie;
    this.visible = visible;
    this.doc = null;
    this.cellules = new Map(); // clé -> cellule
    this.parElement = new WeakMap(); // <c> -> cellule
    this.lignes = new Map();   // numéro -> <row>
    this.partages = new Map(); // si -> { formule, ligne, col, cellule }
    this.colonnes = [];        // { min, max, largeur, masquee }
    this.fusions = [];         // merged ranges { l1, c1, l2, c2 }
    this.largeurDefaut = 8.43;
    this.hauteurs = new Map();
    this.maxLigne = 0;
    this.maxCol = 0;
    // The last row and column holding a value or a formula (styled empty cells may go far
    // beyond: the grid and whole-column ranges stop here).
    this.maxLigneContenu = 0;
    this.maxColContenu = 0;
    this.modifiee = false;
  }

  static cle(ligne, col) { return (ligne - 1) * COLONNES_MAX + (col - 1); }

  cellule(ligne, col) { return this.cellules.get(Feuille.cle(ligne, col)); }

  charger(paquet) {
    const doc = paquet.lireXml(this.partie);
    const racine = doc.documentElement;
    if (racine.localName !== 'worksheet') throw illisible(`feuille illisible : ${this.partie}`);
    this.doc = doc;
    this.ns = racine.namespaceURI;
    const format = enfant(racine, 'sheetFormatPr');
    if (format) {
      const l = Number(format.getAttribute('defaultColWidth') || format.getAttribute('baseColWidth'));
      if (l > 0) this.largeurDefaut = format.getAttribute('defaultColWidth') ? l : l + 0.71;
    }
    for (const cols of enfants(racine, 'cols')) {
      for (const c of enfants(cols, 'col')) {
        this.colonnes.push({
          min: Number(c.getAttribute('min')), max: Math.min(Number(c.getAttribute('max')), COLONNES_MAX),
          largeur: Number(c.getAttribute('width')) || null, masquee: c.getAttribute('hidden') === '1' || c.getAttribute('hidden') === 'true',
        });
      }
    }
    this.fusions = enfants(enfant(racine, 'mergeCells'), 'mergeCell')
      .map((m) => lirePlage(m.getAttribute('ref'))).filter(Boolean);
    // A protected sheet lets only its unlocked cells change.
    const protection = enfant(racine, 'sheetProtection');
    this.protegee = !!protection && /^(1|true)$/.test(protection.getAttribute('sheet') || '');
    const donnees = enfant(racine, 'sheetData');
    if (!donnees) throw illisible(`feuille sans données : ${this.partie}`);
    this.donnees = donnees;
    let ligneCourante = 0;
    for (const row of enfants(donnees, 'row')) {
      const r = row.getAttribute('r');
      ligneCourante = r ? Number(r) : ligneCourante + 1;
      if (!Number.isInteger(ligneCourante) || ligneCourante < 1) throw illisible(`ligne illisible dans ${this.partie}`);
      this.lignes.set(ligneCourante, row);
      if (row.getAttribute('customHeight') === '1' && row.getAttribute('ht')) this.hauteurs.set(ligneCourante, Number(row.getAttribute('ht')));
      let colCourante = 0;
      for (const c of enfants(row, 'c')) {
        const ref = c.getAttribute('r');
        if (ref) {
          const p = lireReference(ref);
          if (!p || p.ligne !== ligneCourante) throw illisible(`cellule illisible ${ref} dans ${this.partie}`);
          colCourante = p.col;
        } else colCourante++;
        this._lireCellule(c, ligneCourante, colCourante);
      }
    }
  }

  _lireCellule(el, ligne, col) {
    const cl = this.classeur;
    const type = el.getAttribute('t') || 'n';
    const v = enfant(el, 'v');
    const f = enfant(el, 'f');
    const cellule = { el, ligne, col, style: Number(el.getAttribute('s') || 0), valeur: null, formule: null, partage: null };
    const texteV = v ? v.textContent : null;
    switch (type) {
      case 's': {
        if (texteV !== null) {
          const i = Number(texteV);
          if (!Number.isInteger(i) || i < 0 || i >= cl.chaines.length) throw illisible(`chaîne partagée absente (${texteV}) dans ${this.partie}`);
          cellule.valeur = cl.chaines[i];
        }
        break;
      }
      case 'inlineStr': {
        const is = enfant(el, 'is');
        cellule.valeur = is ? texteRiche(is) : (texteV ?? '');
        break;
      }
      case 'str': cellule.valeur = texteV ?? ''; break;
      case 'b': cellule.valeur = texteV === null ? null : texteV.trim() === '1' || texteV.trim() === 'true'; break;
      case 'e': cellule.valeur = texteV === null ? null : { erreur: texteV }; break;
      case 'd': cellule.valeur = texteV; break;
      default: {
        if (texteV !== null && texteV.trim() !== '') {
          const n = Number(texteV);
          if (Number.isNaN(n)) throw illisible(`nombre illisible dans ${this.partie}`);
          cellule.valeur = n;
        }
      }
    }
    if (f) {
      const t = f.getAttribute('t');
      const texte = f.textContent;
      if (t === 'shared') {
        const si = f.getAttribute('si');
        cellule.partage = { si };
        if (texte.trim() !== '' && f.getAttribute('ref')) {
          this.partages.set(si, { formule: texte, ligne, col, cellule });
          cellule.partage.maitre = true;
        }
      } else if (t !== 'dataTable') {
        cellule.formule = texte;
      }
    }
    this.cellules.set(Feuille.cle(ligne, col), cellule);
    this.parElement.set(el, cellule);
    if (ligne > this.maxLigne) this.maxLigne = ligne;
    if (col > this.maxCol) this.maxCol = col;
    if (cellule.valeur !== null || f) this._contenuEn(ligne, col);
  }

  _contenuEn(ligne, col) {
    if (ligne > this.maxLigneContenu) this.maxLigneContenu = ligne;
    if (col > this.maxColContenu) this.maxColContenu = col;
  }

  // The formula text of a cell (shared formulas moved to the cell), or null.
  formuleDe(cellule) {
    if (!cellule) return null;
    if (cellule.formule !== null) return cellule.formule;
    if (cellule.partage) {
      const p = this.partages.get(cellule.partage.si);
      if (!p) return null;
      return deplacerFormule(p.formule, cellule.ligne - p.ligne, cellule.col - p.col);
    }
    return null;
  }

  // The merged range a cell belongs to, if any.
  fusionDe(ligne, col) {
    return this.fusions.find((f) => ligne >= f.l1 && ligne <= f.l2 && col >= f.c1 && col <= f.c2) || null;
  }

  ligneMasquee(ligne) {
    const row = this.lignes.get(ligne);
    return !!row && /^(1|true)$/.test(row.getAttribute('hidden') || '');
  }

  largeurColonne(col) {
    const c = this.colonnes.find((x) => col >= x.min && col <= x.max);
    if (c && c.masquee) return 0;
    return (c && c.largeur) || this.largeurDefaut;
  }

  modifiable(ligne, col) {
    if (!this.protegee) return true;
    const c = this.cellule(ligne, col);
    return !!c && this.classeur.deverrouille(c.style);
  }

  codeFormat(cellule) {
    return cellule ? this.classeur.codeFormat(cellule.style) : 'General';
  }

  // ---- changes to the sheet's XML ----

  _el(nom) { return this.doc.createElementNS(this.ns, nom); }

  _ligneXml(ligne) {
    let row = this.lignes.get(ligne);
    if (row) return row;
    row = this._el('row');
    row.setAttribute('r', String(ligne));
    let suivant = null;
    for (const [n, el] of this.lignes) {
      if (n > ligne && (!suivant || n < suivant.n)) suivant = { n, el };
    }
    this.donnees.insertBefore(row, suivant ? suivant.el : null);
    this.lignes.set(ligne, row);
    return row;
  }

  _celluleXml(ligne, col) {
    const existante = this.cellule(ligne, col);
    if (existante) return existante;
    const row = this._ligneXml(ligne);
    const el = this._el('c');
    el.setAttribute('r', nomReference(ligne, col));
    // The row's style, when it has one, applies to the new cell.
    if (row.getAttribute('customFormat') === '1' && row.getAttribute('s')) el.setAttribute('s', row.getAttribute('s'));
    else {
      const colonne = enfants(enfant(this.doc.documentElement, 'cols'), 'col')
        .find((c) => col >= Number(c.getAttribute('min')) && col <= Number(c.getAttribute('max')));
      if (colonne && colonne.getAttribute('style')) el.setAttribute('s', colonne.getAttribute('style'));
    }
    // Cells written without their "r" count too: the model knows their columns.
    let suivante = null;
    for (const c of enfants(row, 'c')) {
      const connue = this.parElement.get(c);
      if (connue && connue.col > col) { suivante = c; break; }
    }
    row.insertBefore(el, suivante);
    const spans = row.getAttribute('spans');
    if (spans) {
      const [a, b] = spans.split(':').map(Number);
      if (col < a || col > b) row.setAttribute('spans', `${Math.min(a, col)}:${Math.max(b, col)}`);
    }
    const cellule = { el, ligne, col, style: Number(el.getAttribute('s') || 0), valeur: null, formule: null, partage: null };
    this.cellules.set(Feuille.cle(ligne, col), cellule);
    this.parElement.set(el, cellule);
    if (ligne > this.maxLigne) this.maxLigne = ligne;
    if (col > this.maxCol) this.maxCol = col;
    this._etendreDimension(ligne, col);
    return cellule;
  }

  _etendreDimension(ligne, col) {
    const dim = enfant(this.doc.documentElement, 'dimension');
    if (!dim) return;
    const p = lirePlage(dim.getAttribute('ref'));
    if (!p) return;
    const n = { l1: Math.min(p.l1, ligne), c1: Math.min(p.c1, col), l2: Math.max(p.l2, ligne), c2: Math.max(p.c2, col) };
    if (n.l1 === p.l1 && n.c1 === p.c1 && n.l2 === p.l2 && n.c2 === p.c2) return;
    dim.setAttribute('ref', `${nomReference(n.l1, n.c1)}:${nomReference(n.l2, n.c2)}`);
  }

  // A shared formula whose first cell changes: the other cells get their own formula first.
  _detacherPartage(cellule) {
    if (!cellule.partage) return;
    const si = cellule.partage.si;
    const p = this.partages.get(si);
    if (p && p.cellule === cellule) {
      for (const autre of this.cellules.values()) {
        if (autre === cellule || !autre.partage || autre.partage.si !== si) continue;
        const texte = this.formuleDe(autre);
        const f = enfant(autre.el, 'f');
        if (f) {
          f.removeAttribute('t');
          f.removeAttribute('si');
          f.removeAttribute('ref');
          f.textContent = texte;
        }
        autre.formule = texte;
        autre.partage = null;
      }
      this.partages.delete(si);
    }
    cellule.partage = null;
  }

  // Writes a cell's content: { type: 'vide' | 'nombre' | 'booleen' | 'texte' | 'formule', valeur }.
  ecrireContenu(ligne, col, contenu) {
    let cellule = this.cellule(ligne, col);
    if (!cellule && contenu.type === 'vide') return null;
    cellule = cellule || this._celluleXml(ligne, col);
    this._detacherPartage(cellule);
    const el = cellule.el;
    for (const n of Array.from(el.childNodes)) {
      if (n.nodeType === 1 && (n.localName === 'f' || n.localName === 'v' || n.localName === 'is')) el.removeChild(n);
    }
    const etaitChaine = el.getAttribute('t') === 's';
    el.removeAttribute('t');
    el.removeAttribute('cm');
    el.removeAttribute('vm');
    cellule.formule = null;
    cellule.valeur = null;
    cellule.incalculable = null;
    let chaine = false;
    if (contenu.type === 'nombre') {
      this._ecrireV(el, String(contenu.valeur));
      cellule.valeur = contenu.valeur;
    } else if (contenu.type === 'booleen') {
      el.setAttribute('t', 'b');
      this._ecrireV(el, contenu.valeur ? '1' : '0');
      cellule.valeur = contenu.valeur;
    } else if (contenu.type === 'texte') {
      const index = this.classeur.indexChaine(contenu.valeur);
      if (index === null) {
        el.setAttribute('t', 'inlineStr');
        const is = this._el('is');
        const t = this._el('t');
        if (/^\s|\s$/.test(contenu.valeur)) t.setAttributeNS('http://www.w3.org/XML/1998/namespace', 'xml:space', 'preserve');
        t.textContent = contenu.valeur;
        is.appendChild(t);
        el.appendChild(is);
      } else {
        el.setAttribute('t', 's');
        this._ecrireV(el, String(index));
        chaine = true;
      }
      cellule.valeur = contenu.valeur;
    } else if (contenu.type === 'formule') {
      const f = this._el('f');
      f.textContent = contenu.valeur;
      el.appendChild(f);
      cellule.formule = contenu.valeur;
    } else if (el.attributes.length <= 1 || (el.attributes.length === 2 && el.getAttribute('s') === '0')) {
      // Nothing left to keep: the cell goes.
      el.parentNode.removeChild(el);
      this.cellules.delete(Feuille.cle(ligne, col));
      cellule = null;
    }
    this.classeur.compterChaines(etaitChaine, chaine);
    if (cellule) this._contenuEn(ligne, col);
    this.modifiee = true;
    return cellule;
  }

  _ecrireV(el, texte) {
    let v = enfant(el, 'v');
    if (!v) {
      v = this._el('v');
      el.appendChild(v);
    }
    v.textContent = texte;
  }

  // The cached value of a formula after a recalculation, so that other programs show it.
  ecrireResultat(cellule, valeur) {
    const el = cellule.el;
    for (const n of enfants(el, 'is')) el.removeChild(n);
    el.removeAttribute('t');
    if (valeur === null || valeur === undefined) {
      for (const n of enfants(el, 'v')) el.removeChild(n);
    } else if (typeof valeur === 'number') {
      this._ecrireV(el, String(valeur));
    } else if (typeof valeur === 'boolean') {
      el.setAttribute('t', 'b');
      this._ecrireV(el, valeur ? '1' : '0');
    } else if (typeof valeur === 'object' && valeur.erreur) {
      el.setAttribute('t', 'e');
      this._ecrireV(el, valeur.erreur);
    } else {
      el.setAttribute('t', 'str');
      this._ecrireV(el, String(valeur));
    }
    cellule.valeur = valeur;
    this.modifiee = true;
  }
}

// A typed number, "\u0001" standing for a space between digits; null when it is not one.
function lireNombre(t, langue) {
  const anglais = langue === 'en';
  const groupe = anglais ? ',' : (langue === 'fr' ? '\u0001' : '.');
  const decimal = anglais ? '.' : ',';
  const sci = '([eE][-+]?\\d+)?';
  const echapper = (c) => c.replace(/[.]/, '\\.');
  let m = new RegExp(`^([-+]?)(\\d{1,3}(?:${echapper(groupe)}\\d{3})+)(?:${echapper(decimal)}(\\d*))?${sci}$`).exec(t);
  if (m) return fini(`${m[1]}${m[2].split(groupe).join('')}.${m[3] || '0'}${m[4] || ''}`);
  m = new RegExp(`^([-+]?)(\\d*)(?:${echapper(decimal)}(\\d*))?${sci}$`).exec(t);
  if (m && (m[2] || m[3])) return fini(`${m[1]}${m[2] || '0'}.${m[3] || '0'}${m[4] || ''}`);
  // The other decimal mark, when it is not this language's thousands separator.
  const autre = anglais ? ',' : '.';
  if (autre !== groupe) {
    m = new RegExp(`^([-+]?)(\\d*)(?:${echapper(autre)}(\\d*))?${sci}$`).exec(t);
    if (m && (m[2] || m[3])) return fini(`${m[1]}${m[2] || '0'}.${m[3] || '0'}${m[4] || ''}`);
  }
  return null;
}

function fini(texte) {
  const n = Number(texte);
  return Number.isFinite(n) ? n : null;
}

export class Classeur {
  constructor(paquet) {
    this.paquet = paquet;
    this.feuilles = [];
    this.chaines = [];
    this.formats = new Map();
    this.stylesFormat = [];
    this.date1904 = false;
    this.partiesModifiees = new Set();
    this.formulesChangees = false;
    this.recalculDemande = false;
  }

  static ouvrir(paquet) {
    const c = new Classeur(paquet);
    c._charger();
    return c;
  }

  _charger() {
    const p = this.paquet;
    const principal = p.relations('').find((r) => /\/officeDocument$/.test(r.type) && !r.externe);
    if (!principal) throw illisible('classeur introuvable dans le document');
    this.partieClasseur = principal.cible;
    this.docClasseur = p.lireXml(principal.cible);
    const racine = this.docClasseur.documentElement;
    if (racine.localName !== 'workbook') throw illisible("ce document n'est pas un classeur");
    const pr = enfant(racine, 'workbookPr');
    this.date1904 = !!pr && /^(1|true)$/.test(pr.getAttribute('date1904') || '');
    const rels = p.relations(principal.cible);
    this.relationsClasseur = rels;

    const chaines = rels.find((r) => /\/sharedStrings$/.test(r.type) && !r.externe);
    if (chaines) {
      this.partieChaines = chaines.cible;
      this.docChaines = p.lireXml(chaines.cible);
      this.chaines = enfants(this.docChaines.documentElement, 'si').map(texteRiche);
      this.indexChaines = null;
    }
    const styles = rels.find((r) => /\/styles$/.test(r.type) && !r.externe);
    if (styles && p.lire(styles.cible)) {
      const doc = p.lireXml(styles.cible);
      const s = doc.documentElement;
      for (const nf of enfants(enfant(s, 'numFmts'), 'numFmt')) {
        this.formats.set(Number(nf.getAttribute('numFmtId')), nf.getAttribute('formatCode') || 'General');
      }
      const xfs = enfants(enfant(s, 'cellXfs'), 'xf');
      this.stylesFormat = xfs.map((xf) => Number(xf.getAttribute('numFmtId') || 0));
      this.stylesDeverrouilles = xfs.map((xf) => /^(0|false)$/.test(enfant(xf, 'protection')?.getAttribute('locked') || ''));
    }

    this.noms = [];
    for (const dn of enfants(enfant(racine, 'definedNames'), 'definedName')) {
      const local = dn.getAttribute('localSheetId');
      this.noms.push({ nom: dn.getAttribute('name') || '', feuille: local === null ? null : Number(local), texte: dn.textContent });
    }

    const sheets = enfants(enfant(racine, 'sheets'), 'sheet');
    if (!sheets.length) throw illisible('classeur sans feuille');
    for (const sh of sheets) {
      const id = idRelation(sh);
      const rel = rels.find((r) => r.id === id);
      if (!rel || rel.externe) throw illisible(`feuille introuvable : ${sh.getAttribute('name')}`);
      const feuille = new Feuille(this, sh.getAttribute('name') || '', sh.getAttribute('sheetId'), rel.cible,
        !sh.getAttribute('state') || sh.getAttribute('state') === 'visible');
      // Chart sheets and the like are kept as they are, not shown.
      feuille.editable = TYPE_FEUILLE.test(rel.type);
      if (feuille.editable) feuille.charger(p);
      this.feuilles.push(feuille);
    }
    this.calcul = new Calcul(this);
  }

  feuilleNommee(nom) {
    const bas = String(nom).toLowerCase();
    return this.feuilles.find((f) => f.editable && f.nom.toLowerCase() === bas) || null;
  }

  deverrouille(style) {
    return !!(this.stylesDeverrouilles && this.stylesDeverrouilles[style]);
  }

  codeFormat(style) {
    const id = this.stylesFormat[style] ?? 0;
    return this.formats.get(id) ?? codeIntegre(id) ?? 'General';
  }

  // Index of a text in the shared strings, added at the end when new; null without the part.
  indexChaine(texte) {
    if (!this.docChaines) return null;
    if (!this.indexChaines) {
      this.indexChaines = new Map();
      this.chaines.forEach((t, i) => { if (!this.indexChaines.has(t)) this.indexChaines.set(t, i); });
    }
    const connu = this.indexChaines.get(texte);
    if (connu !== undefined) {
      const si = enfants(this.docChaines.documentElement, 'si')[connu];
      // Only a plain entry is reused; a rich one keeps its formatting for its own cells.
      if (si && enfants(si, 'r').length === 0) return connu;
    }
    const sst = this.docChaines.documentElement;
    const si = this.docChaines.createElementNS(sst.namespaceURI, 'si');
    const t = this.docChaines.createElementNS(sst.namespaceURI, 't');
    if (/^\s|\s$/.test(texte)) t.setAttributeNS('http://www.w3.org/XML/1998/namespace', 'xml:space', 'preserve');
    t.textContent = texte;
    si.appendChild(t);
    sst.appendChild(si);
    const index = this.chaines.length;
    this.chaines.push(texte);
    this.indexChaines.set(texte, index);
    if (sst.hasAttribute('uniqueCount')) sst.setAttribute('uniqueCount', String(this.chaines.length));
    this.partiesModifiees.add(this.partieChaines);
    return index;
  }

  // Keeps the "count" of the shared strings (the number of cells using them) right.
  compterChaines(avant, apres) {
    if (!this.docChaines || avant === apres) return;
    const sst = this.docChaines.documentElement;
    if (!sst.hasAttribute('count')) return;
    const n = Number(sst.getAttribute('count')) + (apres ? 1 : -1);
    sst.setAttribute('count', String(Math.max(n, 0)));
    this.partiesModifiees.add(this.partieChaines);
  }

  // Reads what the user typed: "=..." a formula, a number, TRUE/FALSE (or VRAI/FAUX), else
  // text; a leading apostrophe keeps the rest as text. Numbers follow the language's marks
  // (English "1,234.5"; French "1 234,5"; German, Spanish, Italian "1.234,5"); the other
  // decimal mark is taken too when it cannot be a thousands separator.
  static lireSaisie(saisie, langue = 'fr') {
    const s = String(saisie ?? '');
    if (s === '') return { type: 'vide' };
    if (s.startsWith("'")) return { type: 'texte', valeur: s.slice(1) };
    if (s.startsWith('=') && s.trim().length > 1) return { type: 'formule', valeur: versFichier(s.slice(1).trim()) };
    if (/^(true|vrai)$/i.test(s.trim())) return { type: 'booleen', valeur: true };
    if (/^(false|faux)$/i.test(s.trim())) return { type: 'booleen', valeur: false };
    const n = lireNombre(s.trim().replace(/[\u00a0\u202f ]/g, (x, i, t) => (/\d/.test(t[i - 1] || '') && /\d/.test(t[i + 1] || '') ? '\u0001' : '')), langue);
    if (n !== null) return { type: 'nombre', valeur: n };
    return { type: 'texte', valeur: s };
  }

  // Changes one cell and recalculates what depends on it; returns the cells whose shown value changed.
  modifier(feuille, ligne, col, saisie) {
    const contenu = Classeur.lireSaisie(saisie, this.langue);
    const avant = feuille.cellule(ligne, col);
    const avaitFormule = !!(avant && (avant.formule !== null || avant.partage));
    this.calcul.oublier(feuille, ligne, col);
    const cellule = feuille.ecrireContenu(ligne, col, contenu);
    const aFormule = !!(cellule && cellule.formule !== null);
    if (avaitFormule !== aFormule) this.formulesChangees = true;
    this.calcul.connaitre(feuille, cellule);
    const changees = this.calcul.recalculer(feuille, ligne, col);
    return [{ feuille, ligne, col }, ...changees];
  }

  // The whole file: changed parts written again, the others as they were.
  enregistrer() {
    for (const f of this.feuilles) {
      if (f.modifiee) this.paquet.ecrireXml(f.partie, f.doc);
    }
    for (const nom of this.partiesModifiees) {
      if (nom === this.partieChaines) this.paquet.ecrireXml(nom, this.docChaines);
    }
    if (this.formulesChangees) this._oublierChaineCalcul();
    if (this.recalculDemande) this._demanderRecalcul();
    return this.paquet.enregistrer();
  }

  // The calculation chain lists the formula cells; once formulas came or went it is out of
  // date, and an office suite rebuilds it when it is missing: its relationship goes.
  _oublierChaineCalcul() {
    const rel = this.relationsClasseur.find((r) => /\/calcChain$/.test(r.type));
    if (!rel) return;
    const nomRels = this.partieClasseur.replace(/([^/]*)$/, '_rels/$1.rels');
    const doc = this.paquet.lireXml(nomRels);
    for (const el of Array.from(doc.documentElement.childNodes)) {
      if (el.nodeType === 1 && el.getAttribute('Id') === rel.id) el.parentNode.removeChild(el);
    }
    this.paquet.ecrireXml(nomRels, doc);
    this.relationsClasseur = this.relationsClasseur.filter((r) => r !== rel);
    this.formulesChangees = false;
  }

  // Some formula could not be worked out here: the office suite recalculates at opening.
  _demanderRecalcul() {
    const racine = this.docClasseur.documentElement;
    let calcPr = enfant(racine, 'calcPr');
    if (!calcPr) {
      calcPr = this.docClasseur.createElementNS(racine.namespaceURI, 'calcPr');
      // calcPr comes right after the defined names (or the sheets) in the workbook.
      const apres = enfant(racine, 'definedNames') || enfant(racine, 'sheets');
      racine.insertBefore(calcPr, apres ? apres.nextSibling : null);
    }
    if (calcPr.getAttribute('fullCalcOnLoad') !== '1') {
      calcPr.setAttribute('fullCalcOnLoad', '1');
      this.paquet.ecrireXml(this.partieClasseur, this.docClasseur);
    }
  }
}
