// The Office Open XML package (docx, xlsx, pptx): a ZIP of parts. The parts an editor
// changes are written again; every other part keeps its bytes, and the archive its order.
import { unzipSync, Zip, ZipDeflate, ZipPassThrough } from 'fflate';

// Above this uncompressed total a document is refused rather than unpacked in the page.
const TAILLE_DEPLIEE_MAX = 768 * 1024 * 1024;

export class ErreurDocument extends Error {
  // code: 'illisible' (the file cannot be read whole) or 'non_pris_en_charge' (a kind we do not edit)
  constructor(code, message) {
    super(message || code);
    this.name = 'ErreurDocument';
    this.code = code;
  }
}

const illisible = (message) => new ErreurDocument('illisible', message);

function versOctets(contenu) {
  if (typeof contenu === 'string') return new TextEncoder().encode(contenu);
  if (contenu instanceof Uint8Array) return contenu;
  if (contenu instanceof ArrayBuffer) return new Uint8Array(contenu);
  throw new TypeError('contenu de partie attendu : texte ou octets');
}

function decoderTexte(octets) {
  if (octets.length >= 2 && octets[0] === 0xff && octets[1] === 0xfe) return new TextDecoder('utf-16le').decode(octets);
  if (octets.length >= 2 && octets[0] === 0xfe && octets[1] === 0xff) return new TextDecoder('utf-16be').decode(octets);
  return new TextDecoder('utf-8', { fatal: true }).decode(octets);
}

// "word/document.xml" + "../media/a.png" -> "media/a.png" (relative to the part's folder).
function resoudreCible(dossier, cible) {
  let brut = cible;
  try { brut = decodeURIComponent(cible); } catch { /* left as it stands */ }
  brut = brut.split('#')[0];
  const segments = brut.startsWith('/') ? [] : dossier.split('/').filter(Boolean);
  for (const s of brut.split('/')) {
    if (s === '' || s === '.') continue;
    if (s === '..') segments.pop();
    else segments.push(s);
  }
  return segments.join('/');
}

// Browsers and jsdom report a parse error as a "parsererror" element in their own namespaces.
const ESPACES_ERREUR = new Set(['http://www.mozilla.org/newlayout/xml/parsererror.xml', 'http://www.w3.org/1999/xhtml']);
function erreurAnalyse(doc) {
  for (const el of Array.from(doc.getElementsByTagName('parsererror'))) {
    if (ESPACES_ERREUR.has(el.namespaceURI)) return true;
  }
  return false;
}

function dossierDe(nom) {
  const i = nom.lastIndexOf('/');
  return i < 0 ? '' : nom.slice(0, i);
}

function partieRelations(nomPartie) {
  const nom = (nomPartie || '').replace(/^\/+/, '');
  if (nom === '') return '_rels/.rels';
  const dossier = dossierDe(nom);
  const base = nom.slice(dossier.length ? dossier.length + 1 : 0);
  return (dossier ? dossier + '/' : '') + '_rels/' + base + '.rels';
}

class Paquet {
  constructor(ordre, contenus, methodes) {
    this._ordre = ordre;           // part names, archive order
    this._contenus = contenus;     // name -> bytes
    this._methodes = methodes;     // name -> 0 (stored) | 8 (deflated)
    this._changes = new Set();
    this._declarations = new Map(); // name -> the part's own "<?xml ...?>" line
  }

  noms() { return this._ordre.slice(); }

  _nomExact(nom) {
    const n = String(nom).replace(/^\/+/, '');
    if (this._contenus.has(n)) return n;
    // Part names compare without regard to case.
    const bas = n.toLowerCase();
    return this._ordre.find((x) => x.toLowerCase() === bas);
  }

  lire(nom) {
    const n = this._nomExact(nom);
    return n === undefined ? undefined : this._contenus.get(n);
  }

  lireXml(nom) {
    const octets = this.lire(nom);
    if (!octets) throw illisible(`partie absente : ${nom}`);
    let texte;
    try { texte = decoderTexte(octets); } catch { throw illisible(`partie mal encodée : ${nom}`); }
    const decl = /^\s*(<\?xml[^?]*\?>)/.exec(texte);
    if (decl) this._declarations.set(this._nomExact(nom), decl[1]);
    let doc;
    try {
      doc = new DOMParser().parseFromString(texte, 'application/xml');
    } catch {
      throw illisible(`XML illisible : ${nom}`);
    }
    if (!doc || !doc.documentElement || erreurAnalyse(doc)) throw illisible(`XML illisible : ${nom}`);
    return doc;
  }

  ecrire(nom, contenu) {
    const octets = versOctets(contenu);
    let n = this._nomExact(nom);
    if (n === undefined) {
      n = String(nom).replace(/^\/+/, '');
      if (n === '' || n.endsWith('/')) throw new TypeError(`nom de partie invalide : ${nom}`);
      this._ordre.push(n);
      this._methodes.set(n, 8);
    }
    this._contenus.set(n, octets);
    this._changes.add(n);
  }

  ecrireXml(nom, doc) {
    let texte = new XMLSerializer().serializeToString(doc);
    if (!/^\s*<\?xml/.test(texte)) {
      const decl = this._declarations.get(this._nomExact(nom))
        || '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>';
      texte = decl.replace(/encoding="[^"]*"/, 'encoding="UTF-8"') + '\r\n' + texte;
    }
    this.ecrire(nom, texte);
  }

  relations(nomPartie) {
    const nomRels = partieRelations(nomPartie);
    if (this.lire(nomRels) === undefined) return [];
    const doc = this.lireXml(nomRels);
    const source = (nomPartie || '').replace(/^\/+/, '');
    const dossier = dossierDe(source);
    const liste = [];
    for (const el of Array.from(doc.getElementsByTagName('*'))) {
      if (el.localName !== 'Relationship') continue;
      const id = el.getAttribute('Id') || '';
      const type = el.getAttribute('Type') || '';
      const brute = el.getAttribute('Target') || '';
      const externe = el.getAttribute('TargetMode') === 'External';
      liste.push(externe ? { id, type, cible: brute, externe: true }
        : { id, type, cible: resoudreCible(dossier, brute) });
    }
    return liste;
  }

  // The whole file again: unchanged parts with their own bytes, in the archive's order.
  enregistrer() {
    const morceaux = [];
    let fini = false;
    let erreur = null;
    const zip = new Zip((err, donnees, final) => {
      if (err) { erreur = err; return; }
      morceaux.push(donnees);
      if (final) fini = true;
    });
    for (const nom of this._ordre) {
      const octets = this._contenus.get(nom);
      const entree = this._methodes.get(nom) === 0 ? new ZipPassThrough(nom) : new ZipDeflate(nom, { level: 6 });
      zip.add(entree);
      entree.push(octets, true);
    }
    zip.end();
    if (erreur || !fini) throw illisible("l'archive n'a pas pu être écrite");
    let total = 0;
    for (const m of morceaux) total += m.length;
    const sortie = new Uint8Array(total);
    let pos = 0;
    for (const m of morceaux) { sortie.set(m, pos); pos += m.length; }
    return sortie;
  }
}

// options.typesDeContenu false: any ZIP (OpenDocument packages have no "[Content_Types].xml").
export function ouvrirPaquet(octets, options) {
  if (!(octets instanceof Uint8Array)) octets = versOctets(octets);
  const ordre = [];
  const methodes = new Map();
  let total = 0;
  let doublon = false;
  let fichiers;
  try {
    fichiers = unzipSync(octets, {
      filter(info) {
        if (methodes.has(info.name)) doublon = true;
        ordre.push(info.name);
        methodes.set(info.name, info.compression);
        total += info.originalSize;
        if (total > TAILLE_DEPLIEE_MAX) throw illisible('document trop volumineux une fois décompressé');
        return true;
      },
    });
  } catch (e) {
    if (e instanceof ErreurDocument) throw e;
    throw illisible("ce fichier n'est pas une archive Office lisible");
  }
  if (doublon) throw illisible('archive avec des parties en double');
  const contenus = new Map();
  for (const nom of ordre) {
    const f = fichiers[nom];
    if (!(f instanceof Uint8Array)) throw illisible(`partie illisible : ${nom}`);
    contenus.set(nom, f);
  }
  if ((!options || options.typesDeContenu !== false) && !contenus.has('[Content_Types].xml')) throw illisible("ce fichier n'est pas un document Office (types de contenu absents)");
  return new Paquet(ordre, contenus, methodes);
}
