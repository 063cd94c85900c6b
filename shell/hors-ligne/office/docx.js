// Word documents: the body's paragraphs, runs and tables shown as editable HTML. Every
// element the page cannot edit (images, links, fields, bookmarks, content controls...) is an
// island kept as it stands; saving rebuilds only the paragraphs that changed.
import { ErreurDocument } from './paquet.js';
import {
  W_TRANSITIONNEL, W_STRICT, REL_TYPES, enfant, enfants, val, actif, lireStyles, lireNumerotation,
} from './docx_xml.js';
import { ecrireDocument } from './docx_ecriture.js';

const R = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships';
const R_STRICT = 'http://purl.oclc.org/ooxml/officeDocument/relationships';
const A = 'http://schemas.openxmlformats.org/drawingml/2006/main';
const WP = 'http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing';
const V = 'urn:schemas-microsoft-com:vml';
const EMU_PAR_PX = 9525;
const IMAGE_MAX = 8 * 1024 * 1024;

// Run children shown as editable text; a run holding anything else is an island.
const ENFANTS_RUN_SIMPLES = new Set(['rPr', 't', 'tab', 'br', 'cr', 'lastRenderedPageBreak', 'noBreakHyphen', 'softHyphen']);
// Paragraph children that only mark a place (no text): small islands.
const MARQUES = new Set(['bookmarkStart', 'bookmarkEnd', 'commentRangeStart', 'commentRangeEnd', 'permStart',
  'permEnd', 'moveFromRangeStart', 'moveFromRangeEnd', 'moveToRangeStart', 'moveToRangeEnd']);
const TYPES_IMAGES = { png: 'image/png', jpg: 'image/jpeg', jpeg: 'image/jpeg', gif: 'image/gif', bmp: 'image/bmp',
  webp: 'image/webp', svg: 'image/svg+xml' };

function base64(octets) {
  let s = '';
  for (let i = 0; i < octets.length; i += 0x8000) s += String.fromCharCode.apply(null, octets.subarray(i, i + 0x8000));
  return btoa(s);
}

function texteXml(noeud, W) {
  let s = '';
  for (const t of noeud.getElementsByTagNameNS(W, '*')) {
    if (t.localName === 't' || t.localName === 'delText') s += t.textContent;
    else if (t.localName === 'tab') s += '\t';
  }
  return s;
}

class Rendu {
  constructor(paquet, partie, doc, W, styles, numerotation, html) {
    this.paquet = paquet;
    this.partie = partie;
    this.doc = doc;
    this.W = W;
    this.styles = styles;
    this.numerotation = numerotation;
    this.html = html;
    this.n = 0;
    this.paragraphes = new Map(); // id -> { noeud, signature }
    this.runs = new Map();        // id -> w:r
    this.ilots = new Map();       // id -> XML node kept as it stands
    this.blocs = new Map();       // id -> block XML node (table, content control...)
    this.cellules = new Map();    // id -> w:tc
    this.relations = new Map(paquet.relations(partie).map((r) => [r.id, r]));
  }

  id() { return String(++this.n); }

  el(tag, classe) {
    const e = this.html.createElement(tag);
    if (classe) e.className = classe;
    return e;
  }

  // Children of w:body or w:tc, in order; their fixed properties (sectPr, tcPr) are not shown.
  conteneur(xml, cible) {
    const W = this.W;
    for (const c of enfants(xml, null)) {
      if (c.namespaceURI !== W) { cible.appendChild(this.blocOpaque(c)); continue; }
      if (c.localName === 'sectPr' || c.localName === 'tcPr') continue;
      if (c.localName === 'p') cible.appendChild(this.paragraphe(c));
      else if (c.localName === 'tbl') cible.appendChild(this.tableau(c));
      else cible.appendChild(this.blocOpaque(c));
    }
  }

  blocOpaque(c) {
    const id = this.id();
    this.blocs.set(id, c);
    const texte = texteXml(c, this.W);
    const e = this.el('div', 'bloc-fige');
    e.dataset.bloc = id;
    e.setAttribute('contenteditable', 'false');
    if (texte) e.textContent = texte;
    else e.hidden = true;
    return e;
  }

  tableau(tbl) {
    const W = this.W;
    const id = this.id();
    this.blocs.set(id, tbl);
    const table = this.el('table', 'tableau');
    table.dataset.bloc = id;
    const corps = table.appendChild(this.el('tbody'));
    for (const tr of enfants(tbl, W, 'tr')) {
      const rang = corps.appendChild(this.el('tr'));
      for (const tc of enfants(tr, W, 'tc')) {
        const cid = this.id();
        this.cellules.set(cid, tc);
        const td = rang.appendChild(this.el('td'));
        td.dataset.c = cid;
        const span = Number(val(enfant(enfant(tc, W, 'tcPr'), W, 'gridSpan'), W));
        if (span > 1) td.colSpan = span;
        this.conteneur(tc, td);
      }
    }
    return table;
  }

  paragraphe(p) {
    const W = this.W;
    const ppr = enfant(p, W, 'pPr');
    const style = val(enfant(ppr, W, 'pStyle'), W);
    const niveau = style && this.styles.has(style) ? this.styles.get(style).niveau : 0;
    const e = this.el(niveau ? 'h' + niveau : 'p');
    const id = this.id();
    e.dataset.p = id;
    const jc = val(enfant(ppr, W, 'jc'), W);
    const alignement = { center: 'center', right: 'right', end: 'right', both: 'justify', distribute: 'justify' }[jc];
    if (alignement) e.style.textAlign = alignement;
    const numPr = enfant(ppr, W, 'numPr');
    const numId = val(enfant(numPr, W, 'numId'), W);
    const sorte = numId && numId !== '0' ? this.numerotation.get(numId) : null;
    if (sorte === 'puce' || sorte === 'numero') {
      e.dataset.liste = sorte;
      e.dataset.niveau = val(enfant(numPr, W, 'ilvl'), W) || '0';
      e.dataset.numId = numId;
    }
    for (const c of enfants(p, null)) {
      if (c.namespaceURI === W && c.localName === 'pPr') continue;
      if (c.namespaceURI === W && c.localName === 'proofErr') continue;
      if (c.namespaceURI === W && c.localName === 'r' && this.runSimple(c)) e.appendChild(this.run(c));
      else e.appendChild(this.ilot(c));
    }
    if (!e.textContent && !e.querySelector('img, br')) e.appendChild(this.el('br'));
    this.paragraphes.set(id, { noeud: p, signature: signature(e) });
    return e;
  }

  runSimple(r) {
    for (const c of enfants(r, null)) {
      if (c.namespaceURI !== this.W || !ENFANTS_RUN_SIMPLES.has(c.localName)) return false;
      if (c.localName === 'br') {
        const type = c.getAttributeNS(this.W, 'type');
        if (type && type !== 'textWrapping') return false;
      }
    }
    return true;
  }

  run(r) {
    const W = this.W;
    const id = this.id();
    this.runs.set(id, r);
    const span = this.el('span');
    span.dataset.r = id;
    const rpr = enfant(r, W, 'rPr');
    const couleur = val(enfant(rpr, W, 'color'), W);
    if (couleur && /^[0-9A-Fa-f]{6}$/.test(couleur)) span.style.color = '#' + couleur;
    if (actif(enfant(rpr, W, 'strike'), W)) span.style.textDecoration = 'line-through';
    const va = val(enfant(rpr, W, 'vertAlign'), W);
    if (va === 'superscript' || va === 'subscript') span.style.verticalAlign = va === 'superscript' ? 'super' : 'sub';
    let cible = span;
    if (actif(enfant(rpr, W, 'b'), W)) cible = cible.appendChild(this.el('b'));
    if (actif(enfant(rpr, W, 'i'), W)) cible = cible.appendChild(this.el('i'));
    if (actif(enfant(rpr, W, 'u'), W)) cible = cible.appendChild(this.el('u'));
    let texte = '';
    const vider = () => { if (texte) { cible.appendChild(this.html.createTextNode(texte)); texte = ''; } };
    for (const c of enfants(r, W)) {
      switch (c.localName) {
        case 't': texte += c.textContent; break;
        case 'tab': texte += '\t'; break;
        case 'noBreakHyphen': texte += '\u2011'; break;
        case 'softHyphen': texte += '\u00AD'; break;
        case 'br': case 'cr': {
          vider();
          const br = cible.appendChild(this.el('br'));
          br.dataset.br = '1';
          break;
        }
        default: break;
      }
    }
    vider();
    return span;
  }

  ilot(c) {
    const id = this.id();
    this.ilots.set(id, c);
    const e = this.el('span', 'ilot');
    e.dataset.o = id;
    e.setAttribute('contenteditable', 'false');
    if (c.namespaceURI === this.W && MARQUES.has(c.localName)) {
      e.classList.add('marque');
      return e;
    }
    if (c.namespaceURI === this.W && c.localName === 'hyperlink') e.classList.add('lien');
    const images = this.images(c);
    if (images.length) {
      for (const img of images) e.appendChild(img);
    } else {
      const texte = texteXml(c, this.W);
      if (texte) e.textContent = texte;
      else e.classList.add('marque');
    }
    return e;
  }

  // Pictures of an island (DrawingML or VML), from the package's media parts.
  images(c) {
    const liste = [];
    const cibles = [];
    for (const blip of c.getElementsByTagNameNS(A, 'blip')) {
      const rid = blip.getAttributeNS(R, 'embed') || blip.getAttributeNS(R_STRICT, 'embed');
      cibles.push({ rid, noeud: blip });
    }
    for (const im of c.getElementsByTagNameNS(V, 'imagedata')) {
      cibles.push({ rid: im.getAttributeNS(R, 'id') || im.getAttributeNS(R_STRICT, 'id'), noeud: im });
    }
    const extents = Array.from(c.getElementsByTagNameNS(WP, 'extent'));
    cibles.forEach((x, i) => {
      const rel = this.relations.get(x.rid);
      const img = this.el('img');
      const ext = extents[i];
      if (ext) {
        const l = Math.round(Number(ext.getAttribute('cx')) / EMU_PAR_PX);
        const h = Math.round(Number(ext.getAttribute('cy')) / EMU_PAR_PX);
        if (l > 0 && h > 0) { img.width = l; img.height = h; }
      }
      const type = rel && !rel.externe ? TYPES_IMAGES[(rel.cible.split('.').pop() || '').toLowerCase()] : null;
      const octets = type ? this.paquet.lire(rel.cible) : null;
      if (octets && octets.length <= IMAGE_MAX) img.src = 'data:' + type + ';base64,' + base64(octets);
      else img.className = 'image-absente';
      img.alt = '';
      liste.push(img);
    });
    return liste;
  }
}

// What a paragraph looked like when shown: a later difference means it was edited.
export function signature(e) {
  return [e.tagName, e.getAttribute('style') || '', e.getAttribute('data-liste') || '', e.getAttribute('data-niveau') || '',
    e.innerHTML].join('\u0001');
}

// Numbers of numbered paragraphs, per list and level, shown before them.
function numeroter(racine) {
  const compteurs = new Map();
  for (const p of racine.querySelectorAll('[data-p]')) {
    if (p.dataset.liste !== 'numero') {
      if (p.dataset.liste) delete p.dataset.numero;
      continue;
    }
    const cle = (p.dataset.numId || '') + ':' + (p.dataset.niveau || '0');
    const n = (compteurs.get(cle) || 0) + 1;
    compteurs.set(cle, n);
    p.dataset.numero = n + '.';
  }
}

function paragraphesChoisis(racine) {
  const sel = racine.ownerDocument.getSelection();
  if (!sel || !sel.rangeCount) return [];
  const r = sel.getRangeAt(0);
  if (!racine.contains(r.commonAncestorContainer)) return [];
  const debut = (r.startContainer.nodeType === 1 ? r.startContainer : r.startContainer.parentElement).closest('[data-p], p, h1, h2, h3, h4, h5, h6');
  const liste = [];
  for (const p of racine.querySelectorAll('p, h1, h2, h3, h4, h5, h6')) {
    if (p === debut || r.intersectsNode(p)) liste.push(p);
  }
  return liste;
}

function changerBalise(p, tag) {
  if (p.tagName.toLowerCase() === tag) return p;
  const n = p.ownerDocument.createElement(tag);
  for (const a of Array.from(p.attributes)) n.setAttribute(a.name, a.value);
  while (p.firstChild) n.appendChild(p.firstChild);
  p.replaceWith(n);
  return n;
}

const NIVEAUX_TITRES = [1, 2, 3];

function barreOutils(html, racine, t, aChange) {
  const barre = html.createElement('span');
  barre.className = 'outils-document';
  const bouton = (texte, titre, classe, action) => {
    const b = html.createElement('button');
    b.type = 'button';
    b.className = classe;
    b.textContent = texte;
    b.title = titre;
    b.addEventListener('mousedown', (ev) => ev.preventDefault());
    b.addEventListener('click', () => { action(); numeroter(racine); aChange(); });
    return barre.appendChild(b);
  };
  const style = barre.appendChild(html.createElement('select'));
  style.className = 'style';
  style.title = t.style;
  const options = [['p', t.normal]].concat(NIVEAUX_TITRES.map((n) => ['h' + n, t.titreN.replace('{n}', n)]));
  for (const [v, texte] of options) {
    const o = style.appendChild(html.createElement('option'));
    o.value = v;
    o.textContent = texte;
  }
  style.addEventListener('change', () => {
    for (const p of paragraphesChoisis(racine)) changerBalise(p, style.value);
    aChange();
  });
  // The list shows the style of the paragraph where the cursor is.
  html.addEventListener('selectionchange', () => {
    const p = paragraphesChoisis(racine)[0];
    if (p) style.value = /^H[1-3]$/.test(p.tagName) ? p.tagName.toLowerCase() : 'p';
  });
  const commande = (nom) => () => { try { html.execCommand(nom, false, null); } catch { /* not in this engine */ } };
  bouton(t.lettreGras, t.gras, 'gras', commande('bold')).style.fontWeight = '700';
  bouton(t.lettreItalique, t.italique, 'italique', commande('italic')).style.fontStyle = 'italic';
  bouton(t.lettreSouligne, t.souligne, 'souligne', commande('underline')).style.textDecoration = 'underline';
  const liste = (sorte) => () => {
    const ps = paragraphesChoisis(racine);
    const tous = ps.length && ps.every((p) => p.dataset.liste === sorte);
    for (const p of ps) {
      if (tous) { delete p.dataset.liste; delete p.dataset.niveau; delete p.dataset.numId; delete p.dataset.numero; }
      else { p.dataset.liste = sorte; p.dataset.niveau = p.dataset.niveau || '0'; delete p.dataset.numId; }
    }
  };
  bouton('•', t.puces, 'puces', liste('puce'));
  bouton('1.', t.numeros, 'numeros', liste('numero'));
  const aligner = (valeur) => () => {
    for (const p of paragraphesChoisis(racine)) p.style.textAlign = valeur === 'left' ? '' : valeur;
  };
  bouton('⇤', t.gauche, 'gauche', aligner('left'));
  bouton('↔', t.centre, 'centre', aligner('center'));
  bouton('⇥', t.droite, 'droite', aligner('right'));
  bouton('☰', t.justifie, 'justifie', aligner('justify'));
  return barre;
}

function texteDe(racine) {
  const lignes = [];
  const bloc = (e) => {
    for (const c of Array.from(e.children)) {
      if (c.tagName === 'TABLE') {
        for (const tr of c.querySelectorAll(':scope > tbody > tr, :scope > tr')) {
          lignes.push(Array.from(tr.children).map((td) => td.textContent).join('\t'));
        }
      } else if (c.hidden) {
        continue;
      } else {
        lignes.push(c.textContent);
      }
    }
  };
  bloc(racine);
  return lignes.join('\n');
}

export async function ouvrir(paquet, conteneur, contexte) {
  const principale = (paquet.relations('').find((r) => REL_TYPES.officeDocument.test(r.type)) || {}).cible
    || 'word/document.xml';
  const doc = paquet.lireXml(principale);
  const racineXml = doc.documentElement;
  const W = racineXml.namespaceURI;
  if ((W !== W_TRANSITIONNEL && W !== W_STRICT) || racineXml.localName !== 'document') {
    throw new ErreurDocument('illisible', "ce fichier n'est pas un document Word");
  }
  const body = enfant(racineXml, W, 'body');
  if (!body) throw new ErreurDocument('illisible', 'document Word sans corps');
  const rels = paquet.relations(principale);
  const relStyles = rels.find((r) => REL_TYPES.styles.test(r.type) && !r.externe);
  const relNum = rels.find((r) => REL_TYPES.numbering.test(r.type) && !r.externe);
  const docStyles = relStyles && paquet.lire(relStyles.cible) ? paquet.lireXml(relStyles.cible) : null;
  const docNum = relNum && paquet.lire(relNum.cible) ? paquet.lireXml(relNum.cible) : null;

  const html = conteneur.ownerDocument;
  const rendu = new Rendu(paquet, principale, doc, W, lireStyles(docStyles, W), lireNumerotation(docNum, W), html);
  const page = html.createElement('div');
  page.className = 'page';
  rendu.conteneur(body, page);
  numeroter(page);
  conteneur.appendChild(page);

  let modifie = false;
  const aChange = () => { modifie = true; contexte.signalerModification(); };
  const lectureSeule = !!contexte.lectureSeule;
  page.setAttribute('contenteditable', lectureSeule ? 'false' : 'true');
  page.spellcheck = true;
  if (!lectureSeule) {
    page.addEventListener('input', () => { numeroter(page); aChange(); });
  }
  const pos = contexte.position || {};
  if (typeof pos.defil === 'number' && pos.defil > 0) conteneur.scrollTop = pos.defil;
  if (contexte.signalerPosition) conteneur.addEventListener('scroll', () => contexte.signalerPosition());

  return {
    outils: lectureSeule ? null : barreOutils(html, page, contexte.textes, aChange),
    enregistrer() {
      if (lectureSeule) throw new ErreurDocument('non_pris_en_charge', 'document en lecture seule');
      ecrireDocument(rendu, page, { body, principale, docStyles, relStyles, docNum, relNum, rels });
      return paquet.enregistrer();
    },
    modifie() { return modifie; },
    fermer() { page.setAttribute('contenteditable', 'false'); },
    texteVisible() { return texteDe(page); },
    position() { return { defil: Math.round(conteneur.scrollTop || 0) }; },
  };
}
