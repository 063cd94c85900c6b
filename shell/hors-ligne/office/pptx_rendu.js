// Draws a slide into a document (the editor's page or the slideshow window): shapes at their
// place, their text with its common look (size, bold, italic, underline, colour, alignment),
// pictures, and the background colour.
import { enfant } from './pptx_presentation.js';

const EMU_PAR_POINT = 12700;
const TAILLES_DEFAUT = { title: 44, ctrTitle: 44, subTitle: 32, body: 28 };

const MIME = { png: 'image/png', jpg: 'image/jpeg', jpeg: 'image/jpeg', gif: 'image/gif', svg: 'image/svg+xml', bmp: 'image/bmp', webp: 'image/webp' };

function urlImage(doc, octets, partie) {
  const ext = (partie.split('.').pop() || '').toLowerCase();
  const type = MIME[ext];
  if (!type || !octets) return null;
  const fenetre = doc.defaultView;
  if (fenetre && fenetre.URL && typeof fenetre.URL.createObjectURL === 'function' && fenetre.Blob) {
    return fenetre.URL.createObjectURL(new fenetre.Blob([octets], { type }));
  }
  let bin = '';
  for (let i = 0; i < octets.length; i += 0x8000) bin += String.fromCharCode.apply(null, octets.subarray(i, i + 0x8000));
  return `data:${type};base64,${btoa(bin)}`;
}

// The first run's look of a shape (the editor's text areas take one look per shape).
export function allureForme(diapo, forme) {
  const p = diapo.paragraphes(forme)[0];
  const rPr = enfant(enfant(p, 'r'), 'rPr') || enfant(p, 'endParaRPr');
  const type = forme.ph ? forme.ph.type : null;
  const sz = Number(rPr?.getAttribute('sz')) || (TAILLES_DEFAUT[type] || 18) * 100;
  const algn = enfant(p, 'pPr')?.getAttribute('algn') || (type === 'ctrTitle' || type === 'subTitle' ? 'ctr' : 'l');
  const couleur = enfant(enfant(rPr, 'solidFill'), 'srgbClr')?.getAttribute('val');
  return {
    points: sz / 100,
    gras: rPr?.getAttribute('b') === '1' || rPr?.getAttribute('b') === 'true',
    italique: rPr?.getAttribute('i') === '1' || rPr?.getAttribute('i') === 'true',
    aligne: { ctr: 'center', r: 'right', just: 'justify' }[algn] || 'left',
    couleur: couleur ? '#' + couleur : null,
    ancre: enfant(forme.txBody, 'bodyPr')?.getAttribute('anchor') || (type && /title/i.test(type) ? 'ctr' : 't'),
  };
}

// The default place of a shape that has none (a text box the layouts do not place).
function placeDefaut(presentation, i) {
  return { x: presentation.largeur * 0.08, y: presentation.hauteur * (0.08 + 0.12 * i), cx: presentation.largeur * 0.84, cy: presentation.hauteur * 0.1 };
}

// The text's inner margins (bodyPr insets, in EMU; the format's defaults otherwise) as CSS padding.
export function marges(forme, k) {
  const b = enfant(forme.txBody, 'bodyPr');
  const m = (nom, defaut) => (Number(b?.getAttribute(nom)) || (b?.getAttribute(nom) === '0' ? 0 : defaut)) * k;
  return `${m('tIns', 45720)}px ${m('rIns', 91440)}px ${m('bIns', 45720)}px ${m('lIns', 91440)}px`;
}

export function placer(el, pos, k) {
  el.style.position = 'absolute';
  el.style.left = `${pos.x * k}px`;
  el.style.top = `${pos.y * k}px`;
  el.style.width = `${pos.cx * k}px`;
  el.style.height = `${pos.cy * k}px`;
}

// A slide `largeurPx` wide; `surTexte(forme, element, k)` may replace a text shape's element
// (the editor puts its text areas there).
export function rendreDiapo(doc, diapo, largeurPx, surTexte) {
  const pres = diapo.presentation;
  const k = largeurPx / pres.largeur;
  const cadre = doc.createElement('div');
  cadre.className = 'zp-diapo';
  cadre.style.position = 'relative';
  cadre.style.overflow = 'hidden';
  cadre.style.width = `${largeurPx}px`;
  cadre.style.height = `${pres.hauteur * k}px`;
  cadre.style.background = diapo.fond || '#ffffff';
  let sansPlace = 0;
  for (const forme of diapo.formes) {
    const pos = forme.position || placeDefaut(pres, sansPlace++);
    if (forme.genre === 'image') {
      const url = forme.image && urlImage(doc, pres.image(forme.image), forme.image);
      if (!url) continue;
      const img = doc.createElement('img');
      img.src = url;
      img.alt = '';
      placer(img, pos, k);
      cadre.appendChild(img);
      continue;
    }
    let el = surTexte ? surTexte(forme, pos, k) : null;
    if (!el) el = rendreTexte(doc, diapo, forme, pos, k);
    if (el) cadre.appendChild(el);
  }
  return cadre;
}

function rendreTexte(doc, diapo, forme, pos, k) {
  const boite = doc.createElement('div');
  boite.className = 'zp-forme';
  placer(boite, pos, k);
  if (forme.remplissage) boite.style.background = forme.remplissage;
  if (forme.cellule) boite.style.outline = '1px solid rgba(0,0,0,.35)';
  boite.style.boxSizing = 'border-box';
  boite.style.padding = marges(forme, k);
  boite.style.display = 'flex';
  boite.style.flexDirection = 'column';
  const allure = allureForme(diapo, forme);
  boite.style.justifyContent = { ctr: 'center', b: 'flex-end' }[allure.ancre] || 'flex-start';
  for (const p of diapo.paragraphes(forme)) {
    const ligne = doc.createElement('div');
    const algn = enfant(p, 'pPr')?.getAttribute('algn');
    ligne.style.textAlign = { ctr: 'center', r: 'right', just: 'justify', l: 'left' }[algn] || allure.aligne;
    ligne.style.whiteSpace = 'pre-wrap';
    ligne.style.lineHeight = '1.15';
    let vide = true;
    for (const n of Array.from(p.childNodes)) {
      if (n.nodeType !== 1) continue;
      if (n.localName === 'br') { ligne.appendChild(doc.createElement('br')); continue; }
      if (n.localName !== 'r' && n.localName !== 'fld') continue;
      const rPr = enfant(n, 'rPr');
      const span = doc.createElement('span');
      span.textContent = enfant(n, 't')?.textContent || '';
      const sz = Number(rPr?.getAttribute('sz')) / 100 || allure.points;
      span.style.fontSize = `${sz * EMU_PAR_POINT * k}px`;
      if (rPr?.getAttribute('b') === '1' || (!rPr?.hasAttribute('b') && allure.gras)) span.style.fontWeight = 'bold';
      if (rPr?.getAttribute('i') === '1') span.style.fontStyle = 'italic';
      if (rPr?.getAttribute('u') && rPr.getAttribute('u') !== 'none') span.style.textDecoration = 'underline';
      const c = enfant(enfant(rPr, 'solidFill'), 'srgbClr')?.getAttribute('val') || (allure.couleur && allure.couleur.slice(1));
      if (c) span.style.color = '#' + c;
      ligne.appendChild(span);
      vide = false;
    }
    if (vide) {
      ligne.style.fontSize = `${allure.points * EMU_PAR_POINT * k}px`;
      ligne.textContent = '\u00a0';
    }
    boite.appendChild(ligne);
  }
  return boite;
}
