// Presentations in the offline editor: a presentation made by LibreOffice is opened, a slide
// title and a run of text are changed, slides are reordered, the slideshow runs in its own
// window; LibreOffice turns the saved file into a PDF that shows the changes.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { spawnSync } from 'node:child_process';
import { JSDOM, ouvrirPage, pontFactice, vider, construireEditeur } from './outils.mjs';
import { fichierPc, dossierTemporaire, convertir, parties, texteDuPdf, png } from './office_outils.mjs';
import { modulesOffice } from './office_modules.mjs';

const sansLO = spawnSync('sh', ['-c', 'command -v soffice']).status !== 0 && 'LibreOffice absent';

const PRESENTATION_FODP = `<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0"
 xmlns:presentation="urn:oasis:names:tc:opendocument:xmlns:presentation:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.presentation">
 <office:automatic-styles>
  <style:page-layout style:name="PM1"><style:page-layout-properties fo:page-width="28cm" fo:page-height="15.75cm" style:print-orientation="landscape"/></style:page-layout>
  <style:style style:name="T1" style:family="text"><style:text-properties fo:font-weight="bold"/></style:style>
 </office:automatic-styles>
 <office:master-styles><style:master-page style:name="Default" style:page-layout-name="PM1"/></office:master-styles>
 <office:body><office:presentation>
  <draw:page draw:name="p1" draw:master-page-name="Default">
   <draw:frame presentation:class="title" svg:x="2cm" svg:y="1cm" svg:width="24cm" svg:height="3cm"><draw:text-box><text:p>Bilan du trimestre</text:p></draw:text-box></draw:frame>
   <draw:frame presentation:class="outline" svg:x="2cm" svg:y="5cm" svg:width="24cm" svg:height="8cm"><draw:text-box><text:p>Ventes <text:span text:style-name="T1">en hausse</text:span> nette</text:p><text:p>Marges stables</text:p></draw:text-box></draw:frame>
  </draw:page>
  <draw:page draw:name="p2" draw:master-page-name="Default">
   <draw:frame presentation:class="title" svg:x="2cm" svg:y="1cm" svg:width="24cm" svg:height="3cm"><draw:text-box><text:p>Objectifs</text:p></draw:text-box></draw:frame>
   <draw:frame svg:x="2cm" svg:y="5cm" svg:width="24cm" svg:height="4cm"><draw:text-box><text:p>Ouvrir deux magasins</text:p></draw:text-box></draw:frame>
   <draw:frame svg:x="2cm" svg:y="10cm" svg:width="12cm" svg:height="2cm"><table:table><table:table-column table:number-columns-repeated="2"/>
    <table:table-row><table:table-cell><text:p>Nord</text:p></table:table-cell><table:table-cell><text:p>Sud</text:p></table:table-cell></table:table-row>
    <table:table-row><table:table-cell><text:p>12</text:p></table:table-cell><table:table-cell><text:p>15</text:p></table:table-cell></table:table-row>
   </table:table></draw:frame>
  </draw:page>
  <draw:page draw:name="p3" draw:master-page-name="Default">
   <draw:frame presentation:class="title" svg:x="2cm" svg:y="1cm" svg:width="24cm" svg:height="3cm"><draw:text-box><text:p>Questions</text:p></draw:text-box></draw:frame>
  </draw:page>
 </office:presentation></office:body></office:document>`;

let tmp;
let pptx;
let window;
let modules;

before(async () => {
  tmp = dossierTemporaire('zz-pptx-');
  ({ window } = new JSDOM('<!doctype html><html><head></head><body></body></html>', { pretendToBeVisual: true }));
  modules = await modulesOffice(window);
  if (!sansLO) {
    fs.writeFileSync(path.join(tmp, 'presentation.fodp'), PRESENTATION_FODP);
    pptx = fs.readFileSync(convertir(path.join(tmp, 'presentation.fodp'), 'pptx', tmp));
  }
});
after(() => window?.close());

async function ouvrirPresentation(octets, o = {}) {
  const conteneur = window.document.createElement('div');
  window.document.body.replaceChildren(conteneur);
  const commandes = [];
  const fenetres = [];
  const editeur = await modules.pptx.ouvrir(modules.paquet.ouvrirPaquet(new Uint8Array(octets)), conteneur, {
    langue: 'fr', textes: {}, lectureSeule: !!o.lectureSeule, position: o.position,
    signalerModification() {},
    // The slideshow's window: a document of its own, whose closing is recorded.
    ouvrirFenetre: o.sansFenetre ? () => null : (url, nom) => {
      const w = new JSDOM('<!doctype html><html><head></head><body></body></html>', { pretendToBeVisual: true, url: 'about:blank' }).window;
      const f = { url, nom, w, fermee: false };
      w.close = () => { f.fermee = true; commandes.push('(fenêtre fermée)'); };
      w.focus = () => {};
      fenetres.push(f);
      return w;
    },
    commande: async (nom) => { commandes.push(nom); return null; },
  });
  const d = window.document;
  return {
    editeur, conteneur, commandes, fenetres,
    zones: () => Array.from(d.querySelectorAll('.zp-texte')),
    titres: () => Array.from(d.querySelectorAll('.zp-titre')).map((b) => b.textContent),
    ecrire(zone, texte) {
      zone.value = texte;
      zone.dispatchEvent(new window.Event('input', { bubbles: true }));
    },
    cliquer(el) { el.dispatchEvent(new window.MouseEvent('click', { bubbles: true })); },
    bouton(i, classe) { return d.querySelectorAll('.zp-vignette')[i].querySelector(classe); },
  };
}

function relirePdf(octets, nom) {
  const fichier = path.join(tmp, nom + '.pptx');
  fs.writeFileSync(fichier, octets);
  return texteDuPdf(convertir(fichier, 'pdf', tmp));
}

test('the slides show in order with their shapes\' text', { skip: sansLO }, async () => {
  const p = await ouvrirPresentation(pptx);
  assert.deepEqual(p.titres(), ['1. Bilan du trimestre', '2. Objectifs', '3. Questions']);
  assert.deepEqual(p.zones().map((z) => z.value), ['Bilan du trimestre', 'Ventes en hausse nette\nMarges stables']);
  p.cliquer(window.document.querySelectorAll('.zp-titre')[1]);
  assert.deepEqual(p.zones().map((z) => z.value), ['Objectifs', 'Ouvrir deux magasins', 'Nord', 'Sud', '12', '15']);
  // The table's cells sit on its grid.
  const [nord, sud, douze] = p.zones().slice(2);
  assert.equal(nord.style.top, sud.style.top);
  assert.equal(nord.style.left, douze.style.left);
  assert.ok(parseFloat(sud.style.left) > parseFloat(nord.style.left));
  assert.deepEqual(p.editeur.position(), { diapo: 2 });
  assert.equal(p.editeur.modifie(), false);
});

test('a changed title and text, slides reordered: LibreOffice shows them, the other parts are untouched', { skip: sansLO }, async () => {
  const p = await ouvrirPresentation(pptx);
  const [titre, corps] = p.zones();
  p.ecrire(titre, 'Bilan annuel');
  // Inside the bold run, then a new paragraph after the last one.
  p.ecrire(corps, 'Ventes en forte hausse nette\nMarges stables\nEmbauches prévues');
  assert.equal(p.titres()[0], '1. Bilan annuel');
  p.cliquer(window.document.querySelectorAll('.zp-titre')[1]);
  p.ecrire(p.zones()[3], 'Ouest');
  // "Questions" goes first: two moves up.
  p.cliquer(p.bouton(2, '.zp-monter'));
  p.cliquer(p.bouton(1, '.zp-monter'));
  assert.deepEqual(p.titres(), ['1. Questions', '2. Bilan annuel', '3. Objectifs']);
  // From the keyboard: up to "Bilan annuel", which goes down and back up.
  assert.deepEqual(p.editeur.position(), { diapo: 3 }, 'the shown slide followed its move');
  const liste = window.document.querySelector('.zp-liste');
  const touche = (key, altKey) => liste.dispatchEvent(new window.KeyboardEvent('keydown', { key, altKey, bubbles: true, cancelable: true }));
  touche('ArrowUp', false);
  assert.deepEqual(p.editeur.position(), { diapo: 2 });
  touche('ArrowDown', true);
  assert.deepEqual(p.titres(), ['1. Questions', '2. Objectifs', '3. Bilan annuel']);
  touche('ArrowUp', true);
  assert.deepEqual(p.titres(), ['1. Questions', '2. Bilan annuel', '3. Objectifs']);
  assert.equal(p.editeur.modifie(), true);

  const sauve = p.editeur.enregistrer();
  const avant = parties(pptx);
  const apres = parties(sauve);
  assert.deepEqual([...apres.keys()], [...avant.keys()]);
  const changees = [...avant.keys()].filter((n) => !avant.get(n).equals(apres.get(n)));
  assert.deepEqual(changees.sort(), ['ppt/presentation.xml', 'ppt/slides/slide1.xml', 'ppt/slides/slide2.xml']);
  // The bold run took the inserted word; its neighbours kept their own look.
  const xml = apres.get('ppt/slides/slide1.xml').toString('utf8');
  assert.match(xml, /<a:rPr b="0"[^>]*>.*?<a:t>Ventes <\/a:t><\/a:r><a:r><a:rPr b="1"[^>]*>.*?<a:t>en forte hausse<\/a:t>/);
  assert.match(xml, /<a:t>Embauches prévues<\/a:t>/);

  const texte = relirePdf(sauve, 'change');
  const pages = texte.split('\f').map((x) => x.replace(/\s+/g, ' ').trim());
  assert.match(pages[0], /Questions/);
  assert.match(pages[1], /Bilan annuel.*Ventes en forte hausse nette.*Marges stables.*Embauches prévues/);
  assert.doesNotMatch(pages[1], /trimestre/);
  assert.match(pages[2], /Objectifs.*Ouvrir deux magasins.*Nord.*Ouest.*12.*15/);
});

test('lines taken out and put in between keep the other paragraphs as they were', { skip: sansLO }, async () => {
  const p = await ouvrirPresentation(pptx);
  const corps = p.zones()[1];
  p.ecrire(corps, 'Marges stables');
  p.ecrire(corps, 'Début\nMarges stables');
  p.ecrire(corps, 'Début\n\nMarges stables');
  assert.equal(corps.value, 'Début\n\nMarges stables');
  const sauve = p.editeur.enregistrer();
  const xml = parties(sauve).get('ppt/slides/slide1.xml').toString('utf8');
  const corpsXml = xml.slice(xml.indexOf('Début') - 2000);
  const paragraphes = corpsXml.match(/<a:p>.*?<\/a:p>/g).slice(-3);
  assert.equal(paragraphes.length, 3);
  assert.doesNotMatch(paragraphes[1], /<a:t>/, 'an empty line is a paragraph without text');
  assert.match(paragraphes[2], /<a:t>Marges stables<\/a:t>/);
  const texte = relirePdf(sauve, 'lignes').replace(/\s+/g, ' ');
  assert.match(texte, /Début Marges stables/);
  assert.doesNotMatch(texte, /Ventes/);
});

test('the slideshow runs in its own window; closing it tells the application, closing the editor too', { skip: sansLO }, async () => {
  const p = await ouvrirPresentation(pptx, { position: { diapo: 2 } });
  p.cliquer(window.document.querySelector('.zp-lancer'));
  assert.equal(p.fenetres.length, 1);
  const { w } = p.fenetres[0];
  const montre = () => Array.from(w.document.querySelectorAll('.zp-forme > div, .zp-fin')).map((x) => x.textContent).join(' ');
  assert.match(montre(), /^Objectifs Ouvrir deux magasins Nord Sud 12 15$/, 'starts at the current slide');
  const touche = (key) => w.document.dispatchEvent(new w.KeyboardEvent('keydown', { key, bubbles: true, cancelable: true }));
  touche('ArrowRight');
  assert.equal(montre(), 'Questions');
  touche('ArrowRight');
  assert.equal(montre(), 'Fin du diaporama');
  touche('ArrowLeft');
  touche('Escape');
  assert.deepEqual(p.commandes, ['(fenêtre fermée)', 'office_fermer_diaporamas']);

  // A show still open when the editor closes is closed the same way.
  p.cliquer(window.document.querySelector('.zp-lancer'));
  assert.equal(p.fenetres.length, 2);
  p.editeur.fermer();
  assert.deepEqual(p.commandes.slice(2), ['(fenêtre fermée)', 'office_fermer_diaporamas']);
});

test('without a window of its own the slideshow covers the page, and no command is sent', { skip: sansLO }, async () => {
  const p = await ouvrirPresentation(pptx, { sansFenetre: true });
  p.cliquer(window.document.querySelector('.zp-lancer'));
  const couche = window.document.querySelector('.zp-diaporama-page');
  assert.ok(couche);
  assert.match(couche.textContent, /Bilan du trimestre/);
  couche.dispatchEvent(new window.KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
  assert.equal(window.document.querySelector('.zp-diaporama-page'), null);
  assert.deepEqual(p.commandes, []);
});

test('a read-only presentation cannot be changed or reordered', { skip: sansLO }, async () => {
  const p = await ouvrirPresentation(pptx, { lectureSeule: true });
  assert.ok(p.zones().every((z) => z.readOnly));
  p.ecrire(p.zones()[0], 'Autre titre');
  assert.equal(p.bouton(0, '.zp-monter'), null);
  assert.equal(p.editeur.modifie(), false);
  assert.equal(p.titres()[0], '1. Bilan du trimestre');
});

test('a presentation whose slides cannot be read whole is refused as unreadable', async () => {
  const { ErreurDocument } = modules.paquet;
  const { zipSync, strToU8 } = modules.fflate;
  const rels = (cibles) => strToU8(`<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">${cibles}</Relationships>`);
  const base = {
    '[Content_Types].xml': strToU8('<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>'),
    '_rels/.rels': rels('<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="ppt/presentation.xml"/>'),
    'ppt/presentation.xml': strToU8('<p:presentation xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><p:sldIdLst><p:sldId id="256" r:id="rId7"/></p:sldIdLst></p:presentation>'),
    'ppt/_rels/presentation.xml.rels': rels('<Relationship Id="rId7" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/slide" Target="slides/slide1.xml"/>'),
  };
  const diapo = (arbre) => strToU8(`<p:sld xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main" xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main"><p:cSld>${arbre}</p:cSld></p:sld>`);
  const cas = [
    ['a slide part missing', {}],
    ['a slide without its shape tree', { 'ppt/slides/slide1.xml': diapo('') }],
    ['a slide in broken XML', { 'ppt/slides/slide1.xml': strToU8('<p:sld><p:cSld>') }],
    ['a list naming an unknown relationship', { 'ppt/slides/slide1.xml': diapo('<p:spTree/>'), 'ppt/_rels/presentation.xml.rels': rels('') }],
  ];
  for (const [quoi, ajout] of cas) {
    await assert.rejects(ouvrirPresentation(zipSync({ ...base, ...ajout })), (e) => {
      assert.ok(e instanceof ErreurDocument, quoi);
      assert.equal(e.code, 'illisible', quoi);
      return true;
    });
  }
  const p = await ouvrirPresentation(zipSync({ ...base, 'ppt/slides/slide1.xml': diapo('<p:spTree><p:sp><p:txBody><a:p><a:r><a:t>Seule</a:t></a:r></a:p></p:txBody></p:sp></p:spTree>') }));
  assert.deepEqual(p.titres(), ['1. Seule']);
});

test('in the real page: a title changed, Ctrl+S; LibreOffice shows the new title', { skip: sansLO }, async () => {
  const pont = pontFactice({
    office_prendre_fichier_pc: fichierPc('Bilan.pptx', pptx),
    ohl_site_joignable: false,
    office_enregistrer_fichier_pc: null,
    office_fermer: null,
  });
  const ouvertes = [];
  const page = await ouvrirPage('hors-ligne/editeur.html', {
    racine: await construireEditeur(), pont, langues: ['fr-FR'],
    avant(w) {
      w.open = (url, nom) => {
        const f = new JSDOM('<!doctype html><html><head></head><body></body></html>', { pretendToBeVisual: true }).window;
        f.focus = () => {};
        f.close = () => { pont.appels.push({ nom: '(diaporama fermé)' }); };
        ouvertes.push({ url, nom, f });
        return f;
      };
    },
  });
  try {
    await vider(20);
    const d = page.document;
    const w = page.window;
    assert.ok(d.querySelector('.document.pptx .zp-presentation'), 'the presentation is shown');
    assert.ok(d.querySelector('.zp-lancer'), 'the slideshow button is in the page');
    const titre = d.querySelector('.zp-texte');
    titre.value = 'Bilan de l’année';
    titre.dispatchEvent(new w.Event('input', { bubbles: true }));
    w.dispatchEvent(new w.KeyboardEvent('keydown', { key: 's', ctrlKey: true, bubbles: true, cancelable: true }));
    await vider(20);
    const ecrits = pont.appels.filter((a) => a.nom === 'office_enregistrer_fichier_pc');
    assert.equal(ecrits.length, 1);
    const texte = relirePdf(Buffer.from(ecrits[0].args), 'page').split('\f')[0];
    assert.match(texte, /Bilan de l’année/);

    // A slideshow still open when the application closes the window: closed first, told, then the window goes.
    d.querySelector('.zp-lancer').click();
    assert.deepEqual(ouvertes.map((o) => [o.url, o.nom]), [['about:blank', 'zizuze-diaporama']]);
    w.__oeFermer();
    await vider(20);
    const noms = pont.noms().filter((n) => /diaporama|office_fermer/.test(n));
    assert.deepEqual(noms, ['(diaporama fermé)', 'office_fermer_diaporamas', 'office_fermer']);
  } finally {
    page.fermer();
  }
});

test('a placeholder without a place of its own sits where its layout puts it; groups place their children; pictures show', async () => {
  const { zipSync, strToU8 } = modules.fflate;
  const P = 'xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main" xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"';
  const rels = (l) => strToU8(`<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">${l}</Relationships>`);
  const rel = (id, type, cible) => `<Relationship Id="${id}" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/${type}" Target="${cible}"/>`;
  const sp = (ph, xfrm, texte) => `<p:sp><p:nvSpPr><p:cNvPr id="2" name="f"/><p:cNvSpPr/><p:nvPr>${ph}</p:nvPr></p:nvSpPr><p:spPr>${xfrm}</p:spPr><p:txBody><a:bodyPr/><a:p><a:r><a:t>${texte}</a:t></a:r></a:p></p:txBody></p:sp>`;
  const xfrm = (x, y, cx, cy) => `<a:xfrm><a:off x="${x}" y="${y}"/><a:ext cx="${cx}" cy="${cy}"/></a:xfrm>`;
  const octets = zipSync({
    '[Content_Types].xml': strToU8('<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>'),
    '_rels/.rels': rels(rel('rId1', 'officeDocument', 'ppt/presentation.xml')),
    'ppt/presentation.xml': strToU8(`<p:presentation ${P}><p:sldIdLst><p:sldId id="256" r:id="rId2"/></p:sldIdLst><p:sldSz cx="9600000" cy="5400000"/></p:presentation>`),
    'ppt/_rels/presentation.xml.rels': rels(rel('rId2', 'slide', 'slides/slide1.xml')),
    'ppt/slides/slide1.xml': strToU8(`<p:sld ${P}><p:cSld><p:spTree>${sp('<p:ph type="title"/>', '', 'Titre hérité')}`
      + `<p:grpSp><p:grpSpPr>${xfrm(4800000, 2700000, 2400000, 1350000).replace('</a:xfrm>', '<a:chOff x="0" y="0"/><a:chExt cx="4800000" cy="2700000"/></a:xfrm>')}</p:grpSpPr>`
      + `${sp('', xfrm(960000, 540000, 960000, 540000), 'Dans le groupe</a:t></a:r><a:br/><a:r><a:t>après le saut')}</p:grpSp>`
      + `<p:pic><p:nvPicPr><p:cNvPr id="5" name="image"/><p:cNvPicPr/><p:nvPr/></p:nvPicPr><p:blipFill><a:blip r:embed="rId2"/></p:blipFill><p:spPr>${xfrm(0, 0, 1000000, 1000000)}</p:spPr></p:pic>`
      + '</p:spTree></p:cSld></p:sld>'),
    'ppt/slides/_rels/slide1.xml.rels': rels(rel('rId1', 'slideLayout', '../slideLayouts/slideLayout1.xml') + rel('rId2', 'image', '../media/image1.png')),
    'ppt/media/image1.png': new Uint8Array(png(4, 4, [0, 128, 255])),
    'ppt/slideLayouts/slideLayout1.xml': strToU8(`<p:sldLayout ${P}><p:cSld><p:spTree>${sp('<p:ph type="title"/>', xfrm(960000, 540000, 4800000, 1080000), '')}</p:spTree></p:cSld></p:sldLayout>`),
  });
  const p = await ouvrirPresentation(octets);
  const [titre, enfant] = p.zones();
  // The scene is 960 px wide for 9,600,000 EMU: 10,000 EMU a pixel.
  assert.deepEqual([titre.style.left, titre.style.top, titre.style.width, titre.style.height], ['96px', '54px', '480px', '108px']);
  assert.deepEqual([enfant.style.left, enfant.style.top, enfant.style.width, enfant.style.height], ['528px', '297px', '48px', '27px']);
  assert.deepEqual(p.titres(), ['1. Titre hérité']);
  const img = p.conteneur.querySelector('.zp-diapo img');
  assert.match(img.src, /^(data:image\/png;base64,|blob:)/);
  assert.equal(img.style.width, '100px');
  // A line break inside a paragraph stays one when the text around it changes.
  assert.equal(enfant.value, 'Dans le groupe\vaprès le saut');
  p.ecrire(enfant, 'Dans le groupe\vjuste après le saut');
  const xml = parties(p.editeur.enregistrer()).get('ppt/slides/slide1.xml').toString('utf8');
  assert.match(xml, /<a:t>Dans le groupe<\/a:t><\/a:r><a:br\/><a:r><a:t>juste après le saut<\/a:t>/);
});
