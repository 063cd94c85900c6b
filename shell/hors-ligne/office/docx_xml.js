// WordprocessingML helpers: properties read and set in the order the schema requires (Word
// refuses a document whose pPr/rPr children are out of order), styles and numbering.

export const W_TRANSITIONNEL = 'http://schemas.openxmlformats.org/wordprocessingml/2006/main';
export const W_STRICT = 'http://purl.oclc.org/ooxml/wordprocessingml/main';
export const REL_TYPES = {
  styles: /\/styles$/,
  numbering: /\/numbering$/,
  image: /\/image$/,
  officeDocument: /\/officeDocument$/,
};

const ORDRE_PPR = ['pStyle', 'keepNext', 'keepLines', 'pageBreakBefore', 'framePr', 'widowControl', 'numPr',
  'suppressLineNumbers', 'pBdr', 'shd', 'tabs', 'suppressAutoHyphens', 'kinsoku', 'wordWrap', 'overflowPunct',
  'topLinePunct', 'autoSpaceDE', 'autoSpaceDN', 'bidi', 'adjustRightInd', 'snapToGrid', 'spacing', 'ind',
  'contextualSpacing', 'mirrorIndents', 'suppressOverlap', 'jc', 'textDirection', 'textAlignment',
  'textboxTightWrap', 'outlineLvl', 'divId', 'cnfStyle', 'rPr', 'sectPr', 'pPrChange'];
const ORDRE_RPR = ['rStyle', 'rFonts', 'b', 'bCs', 'i', 'iCs', 'caps', 'smallCaps', 'strike', 'dstrike', 'outline',
  'shadow', 'emboss', 'imprint', 'noProof', 'snapToGrid', 'vanish', 'webHidden', 'color', 'spacing', 'w', 'kern',
  'position', 'sz', 'szCs', 'highlight', 'u', 'effect', 'bdr', 'shd', 'fitText', 'vertAlign', 'rtl', 'cs', 'em',
  'lang', 'eastAsianLayout', 'specVanish', 'oMath', 'rPrChange'];
const ORDRES = { pPr: ORDRE_PPR, rPr: ORDRE_RPR };

export function enfant(parent, W, nom) {
  if (!parent) return null;
  for (let n = parent.firstElementChild; n; n = n.nextElementSibling) {
    if (n.localName === nom && n.namespaceURI === W) return n;
  }
  return null;
}

export function enfants(parent, W, nom) {
  const liste = [];
  if (!parent) return liste;
  for (let n = parent.firstElementChild; n; n = n.nextElementSibling) {
    if ((W === null || n.namespaceURI === W) && (!nom || n.localName === nom)) liste.push(n);
  }
  return liste;
}

export function val(el, W) {
  return el ? el.getAttributeNS(W, 'val') : null;
}

// An on/off property: present without a value, or with a value other than false/0/off.
export function actif(el, W) {
  if (!el) return false;
  const v = val(el, W);
  return v === null || v === '' || !/^(false|0|off|none)$/i.test(v);
}

export function creer(doc, W, nom) {
  const prefixe = doc.documentElement.lookupPrefix(W) || 'w';
  return doc.createElementNS(W, prefixe + ':' + nom);
}

export function definirVal(el, W, valeur) {
  const prefixe = el.ownerDocument.documentElement.lookupPrefix(W) || 'w';
  el.setAttributeNS(W, prefixe + ':val', valeur);
}

// The property element `nom` of pPr/rPr, created at its place in the schema's order.
export function propriete(conteneur, W, nom) {
  const existant = enfant(conteneur, W, nom);
  if (existant) return existant;
  const ordre = ORDRES[conteneur.localName] || [];
  const rang = ordre.indexOf(nom);
  const el = creer(conteneur.ownerDocument, W, nom);
  let avant = null;
  for (let n = conteneur.firstElementChild; n; n = n.nextElementSibling) {
    const r = ordre.indexOf(n.localName);
    if (rang >= 0 && r > rang) { avant = n; break; }
  }
  conteneur.insertBefore(el, avant);
  return el;
}

export function retirer(conteneur, W, nom) {
  const el = enfant(conteneur, W, nom);
  if (el) el.remove();
}

// The pPr of a paragraph (or rPr of a run), created first when missing.
export function proprietes(el, W, nom) {
  let p = enfant(el, W, nom);
  if (!p) {
    p = creer(el.ownerDocument, W, nom);
    el.insertBefore(p, el.firstChild);
  }
  return p;
}

// Paragraph styles: id -> { nom, niveau (heading level or 0) }.
export function lireStyles(docStyles, W) {
  const styles = new Map();
  if (!docStyles) return styles;
  for (const s of docStyles.getElementsByTagNameNS(W, 'style')) {
    if (s.getAttributeNS(W, 'type') !== 'paragraph') continue;
    const id = s.getAttributeNS(W, 'styleId');
    const nom = val(enfant(s, W, 'name'), W) || id;
    const ppr = enfant(s, W, 'pPr');
    const contour = val(enfant(ppr, W, 'outlineLvl'), W);
    let niveau = 0;
    const m = /^(?:heading|titre|überschrift|título|titolo)\s*([1-6])$/i.exec(nom) || /^(?:heading|titre)([1-6])$/i.exec(id);
    if (m) niveau = Number(m[1]);
    else if (contour !== null && /^[0-5]$/.test(contour) && /heading|titre/i.test(nom)) niveau = Number(contour) + 1;
    styles.set(id, { nom, niveau });
  }
  return styles;
}

// Numbering instances: numId -> 'puce' | 'numero' (from the first level of its definition).
export function lireNumerotation(docNum, W) {
  const sortes = new Map();
  if (!docNum) return sortes;
  const abstraits = new Map();
  for (const a of enfants(docNum.documentElement, W, 'abstractNum')) {
    const niveaux = new Map();
    for (const lvl of enfants(a, W, 'lvl')) {
      niveaux.set(lvl.getAttributeNS(W, 'ilvl'), val(enfant(lvl, W, 'numFmt'), W) || 'decimal');
    }
    abstraits.set(a.getAttributeNS(W, 'abstractNumId'), niveaux);
  }
  for (const n of enfants(docNum.documentElement, W, 'num')) {
    const niveaux = abstraits.get(val(enfant(n, W, 'abstractNumId'), W));
    const format = niveaux ? (niveaux.get('0') || 'decimal') : 'decimal';
    sortes.set(n.getAttributeNS(W, 'numId'), format === 'bullet' ? 'puce' : (format === 'none' ? 'aucune' : 'numero'));
  }
  return sortes;
}
