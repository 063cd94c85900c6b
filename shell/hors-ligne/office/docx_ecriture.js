// Saving a Word document: the edited HTML back into the body's XML. Paragraphs that look as
// they did when shown keep their XML untouched; edited ones get new runs made from the runs
// they came from (same properties, bold/italic/underline as now shown); islands go back as
// they were. Styles and numbering definitions are added only when a heading or a list needs one.
import {
  enfant, enfants, val, actif, creer, definirVal, propriete, retirer, proprietes,
} from './docx_xml.js';
import { signature } from './docx.js';

const XML_NS = 'http://www.w3.org/XML/1998/namespace';
const PKG_REL = 'http://schemas.openxmlformats.org/package/2006/relationships';
const CT = 'http://schemas.openxmlformats.org/package/2006/content-types';
const TYPE_REL_NUMEROTATION = 'http://schemas.openxmlformats.org/officeDocument/2006/relationships/numbering';
const TYPE_CONTENU_NUMEROTATION = 'application/vnd.openxmlformats-officedocument.wordprocessingml.numbering+xml';
const BALISES_BLOCS = new Set(['P', 'H1', 'H2', 'H3', 'H4', 'H5', 'H6', 'DIV', 'LI', 'UL', 'OL', 'BLOCKQUOTE', 'PRE']);
const TAILLES_TITRES = { 1: '32', 2: '28', 3: '26', 4: '24', 5: '22', 6: '22' };

function niveauDe(tag) {
  const m = /^H([1-6])$/.exec(tag);
  return m ? Number(m[1]) : 0;
}

// Formatting of a text node as shown: true/false when an element says so, 'absent' when it is
// in a run's span without one, null when nothing says (text typed outside the runs).
function mise(noeud, arret) {
  const etat = { b: null, i: null, u: null, run: null };
  for (let e = noeud.nodeType === 1 ? noeud : noeud.parentElement; e && e !== arret; e = e.parentElement) {
    const tag = e.tagName;
    const st = e.hasAttribute('style') ? e.style : {};
    if (etat.b === null) {
      if (tag === 'B' || tag === 'STRONG') etat.b = true;
      else if (st.fontWeight) etat.b = st.fontWeight === 'bold' || st.fontWeight === 'bolder' || Number(st.fontWeight) >= 600;
    }
    if (etat.i === null) {
      if (tag === 'I' || tag === 'EM') etat.i = true;
      else if (st.fontStyle) etat.i = st.fontStyle === 'italic' || st.fontStyle === 'oblique';
    }
    if (etat.u === null) {
      const deco = st.textDecorationLine || st.textDecoration || '';
      if (tag === 'U' || tag === 'INS') etat.u = true;
      else if (deco && !e.dataset?.r) etat.u = /underline/.test(deco);
    }
    if (etat.run === null && e.dataset && e.dataset.r) etat.run = e.dataset.r;
  }
  // Inside the span of a run, its formatting is all shown by elements: nothing says "not".
  if (etat.run !== null) for (const k of ['b', 'i', 'u']) if (etat[k] === null) etat[k] = 'absent';
  return etat;
}

class Ecriture {
  constructor(rendu, info) {
    this.rendu = rendu;
    this.info = info;
    this.W = rendu.W;
    this.doc = rendu.doc;
    this.utilises = new Set();
    this.corpsChange = false;
    this.stylesChanges = false;
    this.numerotationChangee = false;
    this.nouveaux = [];
  }

  // Loose inline content at the level of paragraphs (text typed into an empty page) gets its own paragraph.
  normaliser(e) {
    let paquet = null;
    for (const n of Array.from(e.childNodes)) {
      const bloc = n.nodeType === 1 && (BALISES_BLOCS.has(n.tagName) || n.tagName === 'TABLE' || n.dataset.bloc);
      if (bloc || (n.nodeType === 3 && !n.nodeValue.trim() && !paquet) || (n.nodeType !== 1 && n.nodeType !== 3)) {
        paquet = null;
        continue;
      }
      if (!paquet) {
        paquet = e.ownerDocument.createElement('p');
        e.insertBefore(paquet, n);
      }
      paquet.appendChild(n);
    }
  }

  conteneur(xml, e, fixe) {
    this.normaliser(e);
    const W = this.W;
    const avant = enfants(xml, null).filter((c) => !(c.namespaceURI === W && c.localName === fixe));
    const suite = [];
    let dernier = null;
    for (const c of Array.from(e.children)) {
      if (c.dataset.bloc) {
        const noeud = this.rendu.blocs.get(c.dataset.bloc);
        if (!noeud || this.utilises.has('b' + c.dataset.bloc)) { c.remove(); continue; }
        this.utilises.add('b' + c.dataset.bloc);
        if (noeud.localName === 'tbl' && noeud.namespaceURI === W) {
          for (const td of c.querySelectorAll('td[data-c]')) {
            if (td.closest('table') !== c) continue;
            const tc = this.rendu.cellules.get(td.dataset.c);
            if (tc) this.conteneur(tc, td, 'tcPr');
          }
        }
        suite.push(noeud);
        continue;
      }
      // Anything else (a pasted list or table...) becomes a paragraph of its text.
      if (c.tagName === 'SCRIPT' || c.tagName === 'STYLE') continue;
      const id = BALISES_BLOCS.has(c.tagName) ? c.dataset.p : null;
      const connu = id ? this.rendu.paragraphes.get(id) : null;
      let p;
      if (connu && !this.utilises.has('p' + id)) {
        this.utilises.add('p' + id);
        p = connu.noeud;
        if (signature(c) !== connu.signature) { this.paragraphe(p, c); this.corpsChange = true; }
      } else {
        p = this.nouveauParagraphe(connu ? connu.noeud : dernier);
        this.paragraphe(p, c);
        this.nouveaux.push([c, p]);
        this.corpsChange = true;
      }
      dernier = p;
      suite.push(p);
    }
    if (fixe === 'tcPr' && (!suite.length || suite[suite.length - 1].localName !== 'p')) {
      suite.push(creer(this.doc, W, 'p'));
    }
    const pareil = avant.length === suite.length && avant.every((n, i) => n === suite[i]);
    if (pareil) return;
    this.corpsChange = true;
    for (const n of avant) n.remove();
    const fin = fixe === 'sectPr' ? enfant(xml, W, 'sectPr') : null;
    for (const n of suite) xml.insertBefore(n, fin && fin.parentNode === xml ? fin : null);
  }

  nouveauParagraphe(modele) {
    const W = this.W;
    const p = creer(this.doc, W, 'p');
    const ppr = modele ? enfant(modele, W, 'pPr') : null;
    if (ppr) {
      const copie = ppr.cloneNode(true);
      retirer(copie, W, 'sectPr');
      retirer(copie, W, 'pPrChange');
      p.appendChild(copie);
    }
    return p;
  }

  paragraphe(p, e) {
    const W = this.W;
    const anciens = enfants(p, null).filter((c) => !(c.namespaceURI === W && c.localName === 'pPr'));
    const premierRun = anciens.find((c) => c.localName === 'r' && c.namespaceURI === W);
    for (const c of anciens) c.remove();
    const niveau = this.proprietesParagraphe(p, e);

    // Text, breaks and islands in order, each text with the run it came from and its formatting.
    const morceaux = [];
    const parcourir = (n) => {
      for (const c of Array.from(n.childNodes)) {
        if (c.nodeType === 3) {
          if (c.nodeValue) morceaux.push({ texte: c.nodeValue, ...mise(c, e) });
        } else if (c.nodeType === 1) {
          if (c.dataset.o) {
            const noeud = this.rendu.ilots.get(c.dataset.o);
            if (noeud && !this.utilises.has('o' + c.dataset.o)) {
              this.utilises.add('o' + c.dataset.o);
              morceaux.push({ ilot: noeud });
            } else {
              c.remove();
            }
          } else if (c.tagName === 'BR') {
            const dernier = !c.nextSibling && c.parentElement === e;
            if (c.dataset.br || !dernier) morceaux.push({ br: true, ...mise(c, e) });
          } else if (c.tagName !== 'IMG' && c.tagName !== 'SCRIPT' && c.tagName !== 'STYLE') {
            parcourir(c);
            // Cells and lines of pasted content inside one paragraph: tabs and line breaks.
            if ((c.tagName === 'TD' || c.tagName === 'TH') && c.nextElementSibling) morceaux.push({ texte: '\t', ...mise(c, e) });
            else if (BALISES_BLOCS.has(c.tagName) || c.tagName === 'TR') {
              if (c.nextSibling) morceaux.push({ br: true, ...mise(c, e) });
            }
          }
        }
      }
    };
    parcourir(e);

    // Neighbouring texts whose properties come out the same share one run.
    const serialiseur = new XMLSerializer();
    let run = null;
    let cle = null;
    for (const m of morceaux) {
      if (m.ilot) { p.appendChild(m.ilot); run = null; continue; }
      const nouveau = this.nouveauRun(m, premierRun, niveau);
      const rpr = enfant(nouveau, W, 'rPr');
      const k = rpr ? serialiseur.serializeToString(rpr).replace(/<([\w:]+)([^<>]*)><\/\1>/g, '<$1$2/>') : '';
      if (!run || k !== cle) {
        run = nouveau;
        p.appendChild(run);
        cle = k;
      }
      if (m.br) run.appendChild(creer(this.doc, W, 'br'));
      else this.texte(run, m.texte);
    }
  }

  proprietesParagraphe(p, e) {
    const W = this.W;
    let ppr = enfant(p, W, 'pPr');
    const style = val(enfant(ppr, W, 'pStyle'), W);
    const avant = style && this.rendu.styles.has(style) ? this.rendu.styles.get(style).niveau : 0;
    const niveau = niveauDe(e.tagName);
    if (niveau !== avant) {
      if (niveau) {
        const id = this.styleTitre(niveau);
        if (id) {
          ppr = proprietes(p, W, 'pPr');
          definirVal(propriete(ppr, W, 'pStyle'), W, id);
        }
      } else if (ppr) {
        retirer(ppr, W, 'pStyle');
      }
    }
    const strict = W.startsWith('http://purl.oclc.org');
    const voulu = e.style.textAlign || '';
    const jc = val(enfant(ppr, W, 'jc'), W);
    const actuel = { center: 'center', right: 'right', end: 'right', both: 'justify', distribute: 'justify' }[jc] || '';
    if (voulu !== actuel && (voulu || jc)) {
      ppr = proprietes(p, W, 'pPr');
      const valeur = { center: 'center', right: strict ? 'end' : 'right', justify: 'both' }[voulu] || (strict ? 'start' : 'left');
      definirVal(propriete(ppr, W, 'jc'), W, valeur);
    }
    const numPr = enfant(ppr, W, 'numPr');
    const numId = val(enfant(numPr, W, 'numId'), W);
    const sorteAvant = numId && numId !== '0' ? this.rendu.numerotation.get(numId) || '' : '';
    const sorte = e.dataset.liste || '';
    if (sorte !== sorteAvant) {
      if (sorte) {
        const id = e.dataset.numId && this.rendu.numerotation.get(e.dataset.numId) === sorte
          ? e.dataset.numId : this.numerotation(sorte);
        if (id) {
          ppr = proprietes(p, W, 'pPr');
          const np = propriete(ppr, W, 'numPr');
          while (np.firstChild) np.firstChild.remove();
          const ilvl = np.appendChild(creer(this.doc, W, 'ilvl'));
          definirVal(ilvl, W, /^[0-8]$/.test(e.dataset.niveau || '') ? e.dataset.niveau : '0');
          definirVal(np.appendChild(creer(this.doc, W, 'numId')), W, id);
          e.dataset.numId = id;
        }
      } else if (numPr) {
        numPr.remove();
      }
    }
    return niveau;
  }

  nouveauRun(m, premierRun, niveau) {
    const W = this.W;
    const r = creer(this.doc, W, 'r');
    const modele = (m.run && this.rendu.runs.get(m.run)) || premierRun;
    const rprModele = modele ? enfant(modele, W, 'rPr') : null;
    const rpr = rprModele ? rprModele.cloneNode(true) : creer(this.doc, W, 'rPr');
    const basculer = (nom, etat) => {
      if (etat === null) return;
      const el = enfant(rpr, W, nom);
      if (etat === true) {
        if (!actif(el, W)) {
          const n = propriete(rpr, W, nom);
          if (nom === 'u') definirVal(n, W, 'single');
          else n.removeAttributeNS(W, 'val');
        }
        return;
      }
      if (actif(el, W)) el.remove();
      // Plain text asked for in a heading, whose style is bold.
      if (etat === false && nom === 'b' && niveau) definirVal(propriete(rpr, W, 'b'), W, '0');
    };
    basculer('b', m.b);
    basculer('i', m.i);
    basculer('u', m.u);
    if (rpr.firstChild || rprModele) r.appendChild(rpr);
    return r;
  }

  texte(run, texte) {
    const W = this.W;
    let courant = '';
    const vider = () => {
      if (!courant) return;
      const dernier = run.lastElementChild;
      const t = dernier && dernier.localName === 't' && dernier.namespaceURI === W ? dernier : run.appendChild(creer(this.doc, W, 't'));
      t.textContent += courant;
      if (/^\s|\s$/.test(t.textContent)) t.setAttributeNS(XML_NS, 'xml:space', 'preserve');
      else t.removeAttributeNS(XML_NS, 'space');
      courant = '';
    };
    for (const ch of texte) {
      const special = ch === '\t' ? 'tab' : ch === '\u2011' ? 'noBreakHyphen' : ch === '\u00AD' ? 'softHyphen' : null;
      if (special) { vider(); run.appendChild(creer(this.doc, W, special)); } else courant += ch;
    }
    vider();
  }

  // The id of a heading style of this level, added to the styles when the document has none.
  styleTitre(niveau) {
    for (const [id, s] of this.rendu.styles) if (s.niveau === niveau) return id;
    const docStyles = this.info.docStyles;
    if (!docStyles) return null;
    const W = this.W;
    let id = 'Heading' + niveau;
    while (this.rendu.styles.has(id)) id += 'x';
    const racine = docStyles.documentElement;
    const dd = (_parent, nom) => creer(docStyles, W, nom);
    const s = dd(racine, 'style');
    const p = racine.lookupPrefix(W) || 'w';
    s.setAttributeNS(W, p + ':type', 'paragraph');
    s.setAttributeNS(W, p + ':styleId', id);
    definirVal(s.appendChild(dd(s, 'name')), W, 'heading ' + niveau);
    const normal = enfants(racine, W, 'style').find((x) => x.getAttributeNS(W, 'type') === 'paragraph'
      && /^(1|true|on)$/.test(x.getAttributeNS(W, 'default') || ''));
    if (normal) definirVal(s.appendChild(dd(s, 'basedOn')), W, normal.getAttributeNS(W, 'styleId'));
    s.appendChild(dd(s, 'qFormat'));
    const ppr = s.appendChild(dd(s, 'pPr'));
    ppr.appendChild(dd(ppr, 'keepNext'));
    const esp = ppr.appendChild(dd(ppr, 'spacing'));
    esp.setAttributeNS(W, p + ':before', '240');
    esp.setAttributeNS(W, p + ':after', '120');
    definirVal(ppr.appendChild(dd(ppr, 'outlineLvl')), W, String(niveau - 1));
    const rpr = s.appendChild(dd(s, 'rPr'));
    rpr.appendChild(dd(rpr, 'b'));
    definirVal(rpr.appendChild(dd(rpr, 'sz')), W, TAILLES_TITRES[niveau]);
    racine.appendChild(s);
    this.rendu.styles.set(id, { nom: 'heading ' + niveau, niveau });
    this.stylesChanges = true;
    return id;
  }

  // A numbering instance of this kind (bullets or numbers), added when the document has none.
  numerotation(sorte) {
    for (const [id, s] of this.rendu.numerotation) if (s === sorte) return id;
    const W = this.W;
    if (!this.info.docNum) this.creerNumerotation();
    const docNum = this.info.docNum;
    const racine = docNum.documentElement;
    const p = racine.lookupPrefix(W) || 'w';
    const max = (nom, attr) => enfants(racine, W, nom).reduce((m, x) => Math.max(m, Number(x.getAttributeNS(W, attr)) || 0), 0);
    const abstraitId = String(max('abstractNum', 'abstractNumId') + 1);
    const numId = String(max('num', 'numId') + 1);
    const a = creer(docNum, W, 'abstractNum');
    a.setAttributeNS(W, p + ':abstractNumId', abstraitId);
    definirVal(a.appendChild(creer(docNum, W, 'multiLevelType')), W, 'hybridMultilevel');
    for (let n = 0; n < 9; n++) {
      const lvl = a.appendChild(creer(docNum, W, 'lvl'));
      lvl.setAttributeNS(W, p + ':ilvl', String(n));
      definirVal(lvl.appendChild(creer(docNum, W, 'start')), W, '1');
      definirVal(lvl.appendChild(creer(docNum, W, 'numFmt')), W, sorte === 'puce' ? 'bullet' : 'decimal');
      definirVal(lvl.appendChild(creer(docNum, W, 'lvlText')), W, sorte === 'puce' ? '•' : '%' + (n + 1) + '.');
      definirVal(lvl.appendChild(creer(docNum, W, 'lvlJc')), W, 'left');
      const ppr = lvl.appendChild(creer(docNum, W, 'pPr'));
      const ind = ppr.appendChild(creer(docNum, W, 'ind'));
      ind.setAttributeNS(W, p + ':left', String(720 * (n + 1)));
      ind.setAttributeNS(W, p + ':hanging', '360');
    }
    const premierNum = enfant(racine, W, 'num') || enfant(racine, W, 'numIdMacAtCleanup');
    racine.insertBefore(a, premierNum);
    const num = creer(docNum, W, 'num');
    num.setAttributeNS(W, p + ':numId', numId);
    definirVal(num.appendChild(creer(docNum, W, 'abstractNumId')), W, abstraitId);
    racine.insertBefore(num, enfant(racine, W, 'numIdMacAtCleanup'));
    this.rendu.numerotation.set(numId, sorte);
    this.numerotationChangee = true;
    return numId;
  }

  // A numbering part for a document that had none: the part, its relationship and its content type.
  creerNumerotation() {
    const W = this.W;
    const paquet = this.rendu.paquet;
    const principale = this.info.principale;
    const dossier = principale.includes('/') ? principale.slice(0, principale.lastIndexOf('/') + 1) : '';
    let nom = dossier + 'numbering.xml';
    for (let i = 1; paquet.lire(nom) !== undefined; i++) nom = dossier + 'numbering' + i + '.xml';
    const docNum = new DOMParser().parseFromString(
      `<w:numbering xmlns:w="${W}"></w:numbering>`, 'application/xml');
    const nomRels = dossier + '_rels/' + principale.slice(dossier.length) + '.rels';
    const rels = paquet.lire(nomRels) !== undefined ? paquet.lireXml(nomRels)
      : new DOMParser().parseFromString(`<Relationships xmlns="${PKG_REL}"></Relationships>`, 'application/xml');
    const ids = new Set(Array.from(rels.documentElement.children).map((r) => r.getAttribute('Id')));
    let n = ids.size + 1;
    while (ids.has('rId' + n)) n++;
    const rel = rels.createElementNS(PKG_REL, 'Relationship');
    rel.setAttribute('Id', 'rId' + n);
    rel.setAttribute('Type', TYPE_REL_NUMEROTATION);
    rel.setAttribute('Target', nom.slice(dossier.length));
    rels.documentElement.appendChild(rel);
    const types = paquet.lireXml('[Content_Types].xml');
    const o = types.createElementNS(CT, 'Override');
    o.setAttribute('PartName', '/' + nom);
    o.setAttribute('ContentType', TYPE_CONTENU_NUMEROTATION);
    types.documentElement.appendChild(o);
    paquet.ecrireXml(nomRels, rels);
    paquet.ecrireXml('[Content_Types].xml', types);
    this.info.docNum = docNum;
    this.info.relNum = { cible: nom };
  }
}

export function ecrireDocument(rendu, page, info) {
  const e = new Ecriture(rendu, info);
  e.conteneur(info.body, page, 'sectPr');
  const paquet = rendu.paquet;
  if (e.corpsChange) paquet.ecrireXml(info.principale, rendu.doc);
  if (e.stylesChanges && info.relStyles) paquet.ecrireXml(info.relStyles.cible, info.docStyles);
  if (e.numerotationChangee && info.relNum) paquet.ecrireXml(info.relNum.cible, info.docNum);
  // The page now shows what was written: new paragraphs get their own ids, and every
  // paragraph's look becomes the one to compare with at the next save.
  for (const [el, p] of e.nouveaux) {
    const id = rendu.id();
    el.dataset.p = id;
    rendu.paragraphes.set(id, { noeud: p, signature: '' });
  }
  for (const el of page.querySelectorAll('[data-p]')) {
    const info2 = rendu.paragraphes.get(el.dataset.p);
    if (info2) info2.signature = signature(el);
  }
}
