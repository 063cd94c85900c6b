// The presentation of a pptx package: its slides in order, their shapes and the text in them,
// changed in place. A text change touches only the runs it changes (their formatting stays);
// reordering slides touches only the list of slides in presentation.xml.
import { ErreurDocument } from './paquet.js';

const illisible = (message) => new ErreurDocument('illisible', message);

export const enfants = (el, nom) => (el ? Array.from(el.childNodes).filter((n) => n.nodeType === 1 && n.localName === nom) : []);
export const enfant = (el, nom) => enfants(el, nom)[0] || null;
const chemin = (el, ...noms) => noms.reduce((e, n) => enfant(e, n), el);

function idRelation(el, nom = 'id') {
  for (const a of Array.from(el.attributes)) {
    if (a.localName === nom && a.namespaceURI && /relationships/.test(a.namespaceURI)) return a.value;
  }
  return null;
}

// Where a shape sits, in EMU: { x, y, cx, cy }, or null.
function lireXfrm(xfrm) {
  if (!xfrm) return null;
  const off = enfant(xfrm, 'off');
  const ext = enfant(xfrm, 'ext');
  if (!off || !ext) return null;
  return { x: Number(off.getAttribute('x')) || 0, y: Number(off.getAttribute('y')) || 0, cx: Number(ext.getAttribute('cx')) || 0, cy: Number(ext.getAttribute('cy')) || 0 };
}

function lirePlaceholder(el) {
  const ph = chemin(el, 'nvSpPr', 'nvPr', 'ph') || chemin(el, 'nvPicPr', 'nvPr', 'ph');
  if (!ph) return null;
  return { type: ph.getAttribute('type') || 'body', idx: ph.getAttribute('idx') };
}

const memeFamille = (a, b) => a === b || (/title/i.test(a) && /title/i.test(b) && !/sub/i.test(a + b));

// A paragraph's pieces: runs and fields carry text, a line break counts as "\v".
function morceaux(p) {
  const res = [];
  for (const n of Array.from(p.childNodes)) {
    if (n.nodeType !== 1) continue;
    if (n.localName === 'r' || n.localName === 'fld') {
      const t = enfant(n, 't');
      res.push({ el: n, genre: n.localName, t, texte: t ? t.textContent : '' });
    } else if (n.localName === 'br') {
      res.push({ el: n, genre: 'br', texte: '\v' });
    }
  }
  return res;
}

export const texteParagraphe = (p) => morceaux(p).map((m) => m.texte).join('');

export class Diapo {
  constructor(presentation, sldId, partie) {
    this.presentation = presentation;
    this.sldId = sldId;
    this.partie = partie;
    this.modifiee = false;
  }

  charger(paquet) {
    this.doc = paquet.lireXml(this.partie);
    const racine = this.doc.documentElement;
    if (racine.localName !== 'sld') throw illisible(`diapositive illisible : ${this.partie}`);
    this.masquee = racine.getAttribute('show') === '0';
    this.relations = paquet.relations(this.partie);
    const arbre = chemin(racine, 'cSld', 'spTree');
    if (!arbre) throw illisible(`diapositive sans formes : ${this.partie}`);
    const mise = this.relations.find((r) => /\/slideLayout$/.test(r.type) && !r.externe);
    this.gabarits = [];
    if (mise && paquet.lire(mise.cible)) {
      const docMise = paquet.lireXml(mise.cible);
      this.gabarits.push(docMise);
      const maitre = paquet.relations(mise.cible).find((r) => /\/slideMaster$/.test(r.type) && !r.externe);
      if (maitre && paquet.lire(maitre.cible)) this.gabarits.push(paquet.lireXml(maitre.cible));
    }
    this.formes = [];
    this._lireArbre(arbre, (p) => p);
    this.fond = this._fond();
  }

  // Shapes in drawing order; `placer` maps a group's child coordinates to the slide's.
  _lireArbre(arbre, placer) {
    for (const el of Array.from(arbre.childNodes)) {
      if (el.nodeType !== 1) continue;
      if (el.localName === 'sp') {
        const ph = lirePlaceholder(el);
        const xfrm = lireXfrm(chemin(el, 'spPr', 'xfrm')) || this._xfrmHerite(ph);
        const txBody = enfant(el, 'txBody');
        this.formes.push({
          genre: 'texte', el, ph, position: xfrm ? placer(xfrm) : null, txBody,
          nom: chemin(el, 'nvSpPr', 'cNvPr')?.getAttribute('name') || '',
          remplissage: couleurRemplissage(enfant(el, 'spPr')),
        });
      } else if (el.localName === 'pic') {
        const ph = lirePlaceholder(el);
        const xfrm = lireXfrm(chemin(el, 'spPr', 'xfrm')) || this._xfrmHerite(ph);
        const blip = chemin(el, 'blipFill', 'blip');
        const id = blip && idRelation(blip, 'embed');
        const rel = id && this.relations.find((r) => r.id === id && !r.externe);
        this.formes.push({ genre: 'image', el, position: xfrm ? placer(xfrm) : null, image: rel ? rel.cible : null });
      } else if (el.localName === 'graphicFrame') {
        this._lireTableau(el, placer);
      } else if (el.localName === 'grpSp') {
        const x = chemin(el, 'grpSpPr', 'xfrm');
        const pos = lireXfrm(x);
        const chOff = enfant(x, 'chOff');
        const chExt = enfant(x, 'chExt');
        let interne = placer;
        if (pos && chOff && chExt) {
          const ox = Number(chOff.getAttribute('x')) || 0;
          const oy = Number(chOff.getAttribute('y')) || 0;
          const ex = Number(chExt.getAttribute('cx')) || 1;
          const ey = Number(chExt.getAttribute('cy')) || 1;
          const kx = pos.cx / ex;
          const ky = pos.cy / ey;
          interne = (p) => placer({ x: pos.x + (p.x - ox) * kx, y: pos.y + (p.y - oy) * ky, cx: p.cx * kx, cy: p.cy * ky });
        }
        this._lireArbre(el, interne);
      }
    }
  }

  // A table's cells are text shapes of their own, placed on the table's grid (cells merged
  // into a neighbour are left out).
  _lireTableau(el, placer) {
    const cadre = lireXfrm(enfant(el, 'xfrm'));
    const tbl = el.getElementsByTagNameNS('*', 'tbl')[0];
    if (!cadre || !tbl) return;
    const largeurs = enfants(enfant(tbl, 'tblGrid'), 'gridCol').map((g) => Number(g.getAttribute('w')) || 0);
    let y = cadre.y;
    for (const tr of enfants(tbl, 'tr')) {
      const h = Number(tr.getAttribute('h')) || 0;
      let x = cadre.x;
      let k = 0;
      for (const tc of enfants(tr, 'tc')) {
        const etendue = Math.max(Number(tc.getAttribute('gridSpan')) || 1, 1);
        const cx = largeurs.slice(k, k + etendue).reduce((a, b) => a + b, 0);
        const fusionnee = tc.getAttribute('hMerge') === '1' || tc.getAttribute('vMerge') === '1';
        const txBody = enfant(tc, 'txBody');
        if (!fusionnee && txBody) {
          this.formes.push({
            genre: 'texte', el: tc, ph: null, position: placer({ x, y, cx, cy: h }), txBody, nom: '', cellule: true,
            remplissage: couleurRemplissage(enfant(tc, 'tcPr')),
          });
        }
        x += cx;
        k += etendue;
      }
      y += h;
    }
  }

  // A placeholder without its own place takes the layout's, else the master's.
  _xfrmHerite(ph) {
    if (!ph) return null;
    for (const doc of this.gabarits) {
      const formes = Array.from(doc.getElementsByTagNameNS('*', 'sp'));
      const trouvee = formes.find((sp) => {
        const autre = lirePlaceholder(sp);
        if (!autre) return false;
        if (ph.idx !== null && autre.idx === ph.idx) return true;
        return memeFamille(autre.type, ph.type) && (ph.idx === null || autre.idx === null || /title/.test(ph.type));
      });
      const x = trouvee && lireXfrm(chemin(trouvee, 'spPr', 'xfrm'));
      if (x) return x;
    }
    return null;
  }

  _fond() {
    for (const doc of [this.doc, ...this.gabarits]) {
      const bgPr = chemin(doc.documentElement, 'cSld', 'bg', 'bgPr');
      const c = couleurRemplissage(bgPr);
      if (c) return c;
    }
    return null;
  }

  paragraphes(forme) {
    return forme.txBody ? enfants(forme.txBody, 'p') : [];
  }

  texteForme(forme) {
    return this.paragraphes(forme).map(texteParagraphe).join('\n');
  }

  // The slide's title: its title placeholder, else its first text.
  titre() {
    const titre = this.formes.find((f) => f.genre === 'texte' && f.ph && /title/i.test(f.ph.type) && !/sub/i.test(f.ph.type));
    const premier = titre || this.formes.find((f) => f.genre === 'texte' && this.texteForme(f).trim());
    return premier ? this.texteForme(premier).replace(/\v/g, ' ').split('\n')[0].trim() : '';
  }

  // New text of a shape, one paragraph per line: unchanged lines keep their paragraphs; a
  // changed line changes only the runs it has to.
  modifierTexte(forme, texte) {
    if (!forme.txBody) return false;
    const anciens = this.paragraphes(forme);
    const lignesAvant = anciens.map(texteParagraphe);
    const lignes = String(texte).replace(/\r\n?/g, '\n').split('\n');
    if (lignesAvant.join('\n') === lignes.join('\n')) return false;
    let debut = 0;
    while (debut < anciens.length && debut < lignes.length && lignesAvant[debut] === lignes[debut]) debut++;
    let fin = 0;
    while (fin < anciens.length - debut && fin < lignes.length - debut
      && lignesAvant[anciens.length - 1 - fin] === lignes[lignes.length - 1 - fin]) fin++;
    const vieux = anciens.slice(debut, anciens.length - fin);
    const neufs = lignes.slice(debut, lignes.length - fin);
    const communs = Math.min(vieux.length, neufs.length);
    for (let i = 0; i < communs; i++) modifierParagraphe(vieux[i], neufs[i]);
    if (neufs.length > vieux.length) {
      const modele = vieux[communs - 1] || anciens[debut - 1] || anciens[0];
      let apres = vieux[communs - 1] || anciens[debut - 1] || null;
      for (const ligne of neufs.slice(communs)) {
        const p = nouveauParagraphe(modele, ligne);
        if (apres) forme.txBody.insertBefore(p, apres.nextSibling);
        else forme.txBody.insertBefore(p, anciens[0] || null);
        apres = p;
      }
    } else {
      for (const p of vieux.slice(communs)) p.parentNode.removeChild(p);
    }
    this.modifiee = true;
    return true;
  }
}

// "srgbClr" fills (the common case); scheme colours are left to the default look.
function couleurRemplissage(parent) {
  const plein = enfant(parent, 'solidFill');
  const rgb = enfant(plein, 'srgbClr');
  return rgb ? '#' + rgb.getAttribute('val') : null;
}

// The run that takes inserted text: the one before the insertion point, else the one after.
function modifierParagraphe(p, texte) {
  // Line breaks ("\v") come from the paragraph's own <a:br>; inserted ones are spaces.
  const nouveau = texte;
  const liste = morceaux(p);
  const ancien = liste.map((m) => m.texte).join('');
  if (ancien === texte) return;
  let a = 0;
  while (a < ancien.length && a < nouveau.length && ancien[a] === nouveau[a]) a++;
  let b = 0;
  while (b < ancien.length - a && b < nouveau.length - a && ancien[ancien.length - 1 - b] === nouveau[nouveau.length - 1 - b]) b++;
  const finSuppr = ancien.length - b;
  const insere = nouveau.slice(a, nouveau.length - b).replace(/\v/g, ' ');
  let pos = 0;
  let cible = null;
  let decalage = 0;
  for (const m of liste) {
    const debutM = pos;
    const finM = pos + m.texte.length;
    pos = finM;
    if (m.genre === 'r' && !cible && ((a > debutM && a <= finM) || (a === debutM && a === 0))) {
      cible = m;
      decalage = a - debutM;
    }
    const de = Math.max(a, debutM);
    const a2 = Math.min(finSuppr, finM);
    if (a2 > de) {
      if (m.genre === 'br') m.supprime = true;
      else m.texte = m.texte.slice(0, de - debutM) + m.texte.slice(a2 - debutM);
    }
  }
  if (!cible && insere) {
    // No run before the point: the first text run after it, else a new run.
    let p2 = 0;
    for (const m of liste) {
      if (m.genre === 'r' && p2 >= a) { cible = m; decalage = 0; break; }
      p2 += m.texte.length;
    }
  }
  if (insere) {
    if (cible) cible.texte = cible.texte.slice(0, decalage) + insere + cible.texte.slice(decalage);
    else {
      const r = nouveauRun(p, insere);
      const suivant = liste.find((m, i) => liste.slice(0, i).reduce((s, x) => s + x.texte.length, 0) >= a && !m.supprime);
      p.insertBefore(r, suivant ? suivant.el : (enfant(p, 'endParaRPr') || null));
    }
  }
  for (const m of liste) {
    if (m.supprime || ((m.genre === 'r' || m.genre === 'fld') && m.texte === '')) {
      // An emptied run goes; its look stays for the end of the paragraph.
      if (m.genre === 'r' && !enfant(p, 'endParaRPr') && enfant(m.el, 'rPr')) {
        p.appendChild(renommer(enfant(m.el, 'rPr'), 'endParaRPr'));
      }
      p.removeChild(m.el);
    } else if (m.t && m.t.textContent !== m.texte) {
      m.t.textContent = m.texte;
    }
  }
}

// A copy of `el` under another name of the same namespace (attributes and children kept).
function renommer(el, nom) {
  const doc = el.ownerDocument;
  const copie = doc.createElementNS(el.namespaceURI, (el.prefix ? el.prefix + ':' : '') + nom);
  for (const a of Array.from(el.attributes)) copie.setAttributeNS(a.namespaceURI, a.name, a.value);
  for (const n of Array.from(el.childNodes)) copie.appendChild(n.cloneNode(true));
  return copie;
}

function nouveauRun(p, texte) {
  const doc = p.ownerDocument;
  const ns = p.namespaceURI;
  const pre = p.prefix ? p.prefix + ':' : '';
  const r = doc.createElementNS(ns, pre + 'r');
  const modele = enfant(p, 'endParaRPr') || enfant(enfant(p, 'r'), 'rPr');
  r.appendChild(modele ? renommer(modele, 'rPr') : doc.createElementNS(ns, pre + 'rPr'));
  const t = doc.createElementNS(ns, pre + 't');
  t.textContent = texte;
  r.appendChild(t);
  return r;
}

// A new paragraph that looks like `modele` (its paragraph properties and first run's look).
function nouveauParagraphe(modele, texte) {
  const doc = modele.ownerDocument;
  const ns = modele.namespaceURI;
  const pre = modele.prefix ? modele.prefix + ':' : '';
  const p = doc.createElementNS(ns, pre + 'p');
  const pPr = enfant(modele, 'pPr');
  if (pPr) p.appendChild(pPr.cloneNode(true));
  const rPr = enfant(enfant(modele, 'r'), 'rPr') || enfant(modele, 'endParaRPr');
  if (texte) {
    const r = doc.createElementNS(ns, pre + 'r');
    if (rPr) r.appendChild(renommer(rPr, 'rPr'));
    const t = doc.createElementNS(ns, pre + 't');
    t.textContent = texte.replace(/\v/g, ' ');
    r.appendChild(t);
    p.appendChild(r);
  }
  if (rPr) p.appendChild(renommer(rPr, 'endParaRPr'));
  return p;
}

export class Presentation {
  constructor(paquet) {
    this.paquet = paquet;
    this.diapos = [];
    this.ordreModifie = false;
  }

  static ouvrir(paquet) {
    const p = new Presentation(paquet);
    p._charger();
    return p;
  }

  _charger() {
    const p = this.paquet;
    const principal = p.relations('').find((r) => /\/officeDocument$/.test(r.type) && !r.externe);
    if (!principal) throw illisible('présentation introuvable dans le document');
    this.partie = principal.cible;
    this.doc = p.lireXml(principal.cible);
    const racine = this.doc.documentElement;
    if (racine.localName !== 'presentation') throw illisible("ce document n'est pas une présentation");
    const taille = enfant(racine, 'sldSz');
    this.largeur = Number(taille?.getAttribute('cx')) || 9144000;
    this.hauteur = Number(taille?.getAttribute('cy')) || 6858000;
    const rels = p.relations(principal.cible);
    this.liste = enfant(racine, 'sldIdLst');
    for (const sldId of enfants(this.liste, 'sldId')) {
      const id = idRelation(sldId);
      const rel = rels.find((r) => r.id === id && !r.externe);
      if (!rel || !/\/slide$/.test(rel.type)) throw illisible(`diapositive introuvable (${id})`);
      const d = new Diapo(this, sldId, rel.cible);
      d.charger(p);
      this.diapos.push(d);
    }
  }

  // Moves slide `de` to place `vers` (indices in the current order).
  deplacer(de, vers) {
    if (de === vers || de < 0 || vers < 0 || de >= this.diapos.length || vers >= this.diapos.length) return false;
    const [d] = this.diapos.splice(de, 1);
    this.diapos.splice(vers, 0, d);
    const suivante = this.diapos[vers + 1];
    this.liste.insertBefore(d.sldId, suivante ? suivante.sldId : null);
    // The list may hold other nodes (white space) after the last slide: keep it tidy.
    if (!suivante) {
      const derniere = enfants(this.liste, 'sldId').pop();
      if (derniere !== d.sldId) this.liste.insertBefore(d.sldId, derniere.nextSibling);
    }
    this.ordreModifie = true;
    return true;
  }

  image(partie) {
    return partie ? this.paquet.lire(partie) : undefined;
  }

  enregistrer() {
    for (const d of this.diapos) if (d.modifiee) this.paquet.ecrireXml(d.partie, d.doc);
    if (this.ordreModifie) this.paquet.ecrireXml(this.partie, this.doc);
    return this.paquet.enregistrer();
  }
}
