// Word documents in the offline editor: made by LibreOffice, edited in the real page, saved,
// then read back by LibreOffice; the parts and paragraphs that were not edited keep their bytes.
import { test, before } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { ouvrirPage, pontFactice, vider, construireEditeur } from './outils.mjs';
import {
  fichierPc, dossierTemporaire, png, convertir, texteDuPdf, parties, zip,
} from './office_outils.mjs';

const ODF = 'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
  + 'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
  + 'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
  + 'xmlns:draw="urn:oasis:names:tc:opendocument:xmlns:drawing:1.0" '
  + 'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" '
  + 'xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0" '
  + 'xmlns:svg="urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0" '
  + 'xmlns:xlink="http://www.w3.org/1999/xlink"';

function sourceFodt() {
  const image = png(8, 8, [200, 30, 30]).toString('base64');
  return `<?xml version="1.0" encoding="UTF-8"?>
<office:document ${ODF} office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.text">
<office:automatic-styles>
<style:style style:name="Gras" style:family="text"><style:text-properties fo:font-weight="bold"/></style:style>
<style:style style:name="Centre" style:family="paragraph"><style:paragraph-properties fo:text-align="center"/></style:style>
</office:automatic-styles>
<office:body><office:text>
<text:h text:outline-level="1">Rapport annuel</text:h>
<text:p>Bonjour le <text:span text:style-name="Gras">monde</text:span> entier.</text:p>
<text:p>Un paragraphe qui ne change pas.</text:p>
<text:list><text:list-item><text:p>premier point</text:p></text:list-item><text:list-item><text:p>second point</text:p></text:list-item></text:list>
<table:table table:name="Chiffres"><table:table-column table:number-columns-repeated="2"/>
<table:table-row><table:table-cell><text:p>Nord</text:p></table:table-cell><table:table-cell><text:p>Sud</text:p></table:table-cell></table:table-row>
</table:table>
<text:p>Avant l’image <draw:frame draw:name="carre" text:anchor-type="as-char" svg:width="1cm" svg:height="1cm"><draw:image><office:binary-data>${image}</office:binary-data></draw:image></draw:frame> après l’image.</text:p>
<text:p text:style-name="Centre">Conclusion centrée.</text:p>
</office:text></office:body></office:document>`;
}

let dossier;
let docx;
before(() => {
  dossier = dossierTemporaire('zz-docx-');
  fs.writeFileSync(path.join(dossier, 'rapport.fodt'), sourceFodt());
  docx = fs.readFileSync(convertir(path.join(dossier, 'rapport.fodt'), 'docx:MS Word 2007 XML', dossier));
});

async function ouvrirDocx(octets, nom = 'Rapport.docx', o = {}) {
  const pont = pontFactice({
    office_prendre_fichier_pc: fichierPc(nom, octets),
    ohl_site_joignable: false,
    office_enregistrer_fichier_pc: null,
    office_fermer: null,
  });
  const page = await ouvrirPage('hors-ligne/editeur.html', {
    racine: await construireEditeur(), pont, langues: o.langues || ['fr-FR'], requete: o.requete || '',
  });
  await vider(20);
  const d = page.document;
  const racine = d.querySelector('.document .page');
  return {
    ...page, pont, racine,
    paragraphe: (texte) => Array.from(d.querySelectorAll('[data-p]')).find((p) => p.textContent.includes(texte)),
    remplacer(de, par) {
      const marcheur = d.createTreeWalker(racine, 4);
      for (let n = marcheur.nextNode(); n; n = marcheur.nextNode()) {
        if (n.nodeValue.includes(de)) { n.nodeValue = n.nodeValue.replace(de, par); break; }
      }
      racine.dispatchEvent(new page.window.Event('input', { bubbles: true }));
    },
    choisir(el) {
      const sel = page.window.getSelection();
      sel.removeAllRanges();
      const r = d.createRange();
      r.selectNodeContents(el);
      sel.addRange(r);
    },
    async enregistrer() {
      page.window.dispatchEvent(new page.window.KeyboardEvent('keydown', { key: 's', ctrlKey: true, bubbles: true, cancelable: true }));
      await vider(20);
      const appels = pont.appels.filter((a) => a.nom === 'office_enregistrer_fichier_pc');
      assert.ok(appels.length > 0, 'pas d’enregistrement');
      return Buffer.from(appels[appels.length - 1].args);
    },
  };
}

// The <w:p> elements of a document.xml, as written (an empty element may be written <x/> or <x></x>).
const paragraphesXml = (xml) => (xml.replace(/<([\w:]+)([^<>]*)><\/\1>/g, '<$1$2/>').match(/<w:p[ >][\s\S]*?<\/w:p>/g) || []);

test('a LibreOffice document: text, table, list and picture shown; edits saved; the rest kept byte for byte', async () => {
  const e = await ouvrirDocx(docx);
  const d = e.document;
  assert.equal(d.querySelector('.message'), null);
  assert.ok(e.racine, 'pas de page de document');
  assert.equal(e.racine.getAttribute('contenteditable'), 'true');
  assert.equal(e.paragraphe('Rapport annuel').tagName, 'H1');
  assert.equal(e.paragraphe('monde').querySelector('b').textContent, 'monde');
  assert.equal(e.paragraphe('premier point').dataset.liste !== undefined, true);
  assert.deepEqual(Array.from(d.querySelectorAll('.page td')).map((td) => td.textContent), ['Nord', 'Sud']);
  const img = e.paragraphe('Avant l’image').querySelector('img');
  assert.match(img.src, /^data:image\/png;base64,/);
  assert.equal(e.paragraphe('Conclusion').style.textAlign, 'center');
  assert.match(e.document.querySelector('.statut').textContent, /Enregistré/);

  // A word, a table cell, a heading level and an alignment change; a paragraph is added.
  e.remplacer('Bonjour', 'Salut');
  e.remplacer('Sud', 'Ouest');
  e.choisir(e.paragraphe('Un paragraphe'));
  const style = d.querySelector('.outils-document select.style');
  style.value = 'h2';
  style.dispatchEvent(new e.window.Event('change'));
  e.choisir(e.paragraphe('Conclusion'));
  d.querySelector('.outils-document .droite').click();
  const conclusion = e.paragraphe('Conclusion');
  const nouveau = conclusion.cloneNode(false);
  nouveau.textContent = 'Une ligne ajoutée.';
  conclusion.after(nouveau);
  e.racine.dispatchEvent(new e.window.Event('input', { bubbles: true }));
  assert.match(d.querySelector('.statut').textContent, /Modifications non enregistrées/);

  const sauve = await e.enregistrer();
  assert.match(d.querySelector('.statut').textContent, /Enregistré/);
  e.fermer();

  // Parts: only document.xml and styles.xml (a second heading level was added) changed; order kept.
  const avant = parties(docx);
  const apres = parties(sauve);
  assert.deepEqual([...apres.keys()], [...avant.keys()]);
  const changees = [...avant.keys()].filter((n) => !avant.get(n).equals(apres.get(n)));
  const stylesAvaientH2 = /w:styleId="Heading2"/.test(avant.get('word/styles.xml').toString());
  assert.deepEqual(changees, stylesAvaientH2 ? ['word/document.xml'] : ['word/document.xml', 'word/styles.xml']);

  // Paragraphs not edited keep their XML as LibreOffice wrote it (the picture's among them).
  const pAvant = paragraphesXml(avant.get('word/document.xml').toString());
  const pApres = paragraphesXml(apres.get('word/document.xml').toString());
  for (const p of pAvant) {
    if (/Bonjour|Un paragraphe|Sud|Conclusion/.test(p)) continue;
    assert.ok(pApres.includes(p), 'paragraphe changé : ' + p.slice(0, 200));
  }
  assert.ok(pApres.some((p) => /<w:drawing>/.test(p) && /Avant l’image/.test(p)));

  // LibreOffice reads the saved file: the changes are there.
  const fichier = path.join(dossier, 'sauve.docx');
  fs.writeFileSync(fichier, sauve);
  const texte = texteDuPdf(convertir(fichier, 'pdf', dossier));
  assert.match(texte, /Salut le monde entier\./);
  assert.doesNotMatch(texte, /Bonjour/);
  assert.match(texte, /Nord\s+Ouest/);
  assert.match(texte, /Un paragraphe qui ne change pas\.[\s\S]*Une ligne ajoutée\./);
  fs.copyFileSync(fichier, path.join(dossier, 'relu.docx'));
  const relu = fs.readFileSync(convertir(path.join(dossier, 'relu.docx'), 'fodt', dossier), 'utf8');
  // Heading 2 survives the trip through LibreOffice; the conclusion is aligned right in the XML.
  assert.match(relu, /<text:h [^>]*text:outline-level="2"[^>]*>Un paragraphe qui ne change pas\.<\/text:h>/);
  assert.match(pApres.find((x) => x.includes('Conclusion')), /<w:jc w:val="right"\/>/);
});

test('saving without an edit rewrites no part; bold, a list and line breaks are written as Word expects', async () => {
  const e = await ouvrirDocx(docx);
  const d = e.document;
  d.querySelector('.enregistrer').click();
  await vider(20);
  const tel = Buffer.from(e.pont.appels.find((a) => a.nom === 'office_enregistrer_fichier_pc').args);
  const avant = parties(docx);
  for (const [n, o] of parties(tel)) assert.ok(o.equals(avant.get(n)), n);

  // "entier" in bold (as the engine's bold command leaves it), "monde" no longer bold.
  const p = e.paragraphe('monde');
  p.querySelector('b').replaceWith(d.createTextNode('monde'));
  const marcheur = d.createTreeWalker(p, 4);
  for (let n = marcheur.nextNode(); n; n = marcheur.nextNode()) {
    const i = n.nodeValue.indexOf('entier');
    if (i < 0) continue;
    const reste = n.splitText(i);
    reste.splitText('entier'.length);
    const b = d.createElement('b');
    reste.replaceWith(b);
    b.appendChild(reste);
    break;
  }
  // A bulleted list on "second point" turned into numbers; a line break in the conclusion.
  e.choisir(e.paragraphe('second point'));
  d.querySelector('.outils-document .numeros').click();
  e.paragraphe('Conclusion').appendChild(d.createElement('br'));
  e.paragraphe('Conclusion').appendChild(d.createTextNode('\tsuite'));
  e.racine.dispatchEvent(new e.window.Event('input', { bubbles: true }));
  const xml = parties(await e.enregistrer()).get('word/document.xml').toString();
  e.fermer();
  const para = paragraphesXml(xml).find((x) => x.includes('monde'));
  assert.match(para, /<w:r>(<w:rPr\/>)?<w:t xml:space="preserve">Bonjour le monde <\/w:t><\/w:r>/);
  assert.match(para, /<w:rPr>[^]*?<w:b\/>[^]*?<\/w:rPr><w:t>entier<\/w:t>/);
  const conclusion = paragraphesXml(xml).find((x) => x.includes('Conclusion'));
  assert.match(conclusion, /<w:br\/><w:tab\/><w:t>suite<\/w:t>/);
  const second = paragraphesXml(xml).find((x) => x.includes('second point'));
  assert.match(second, /<w:numPr><w:ilvl w:val="0"\/><w:numId w:val="\d+"\/><\/w:numPr>/);
});

// A small document written by hand: no numbering part, no heading style.
function docxMinimal(corps) {
  const W = 'http://schemas.openxmlformats.org/wordprocessingml/2006/main';
  return zip({
    '[Content_Types].xml': '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/><Override PartName="/word/styles.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.styles+xml"/></Types>',
    '_rels/.rels': '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>',
    'word/_rels/document.xml.rels': '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles" Target="styles.xml"/></Relationships>',
    'word/styles.xml': `<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<w:styles xmlns:w="${W}"><w:style w:type="paragraph" w:default="1" w:styleId="Normal"><w:name w:val="Normal"/></w:style></w:styles>`,
    'word/document.xml': `<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<w:document xmlns:w="${W}"><w:body>${corps}<w:sectPr><w:pgSz w:w="11906" w:h="16838"/></w:sectPr></w:body></w:document>`,
  });
}

test('a document without lists or headings gets the numbering part and the style it now needs', async () => {
  const octets = docxMinimal('<w:p><w:r><w:t>Courses</w:t></w:r></w:p><w:p><w:r><w:t>pain</w:t></w:r></w:p><w:p><w:r><w:t>lait</w:t></w:r></w:p>');
  const e = await ouvrirDocx(octets, 'courses.docx', { langues: ['de-DE'] });
  const d = e.document;
  e.choisir(e.paragraphe('Courses'));
  const style = d.querySelector('.outils-document select.style');
  assert.equal(style.options[1].textContent, 'Überschrift 1');
  style.value = 'h1';
  style.dispatchEvent(new e.window.Event('change'));
  const sel = e.window.getSelection();
  sel.removeAllRanges();
  const r = d.createRange();
  r.setStartBefore(e.paragraphe('pain'));
  r.setEndAfter(e.paragraphe('lait'));
  sel.addRange(r);
  d.querySelector('.outils-document .puces').click();
  const sauve = await e.enregistrer();
  e.fermer();
  const p = parties(sauve);
  assert.match(p.get('[Content_Types].xml').toString(), /PartName="\/word\/numbering\.xml"/);
  assert.match(p.get('word/_rels/document.xml.rels').toString(), /Target="numbering\.xml"/);
  assert.match(p.get('word/numbering.xml').toString(), /<w:numFmt w:val="bullet"\/>/);
  assert.match(p.get('word/styles.xml').toString(), /w:styleId="Heading1"[^]*<w:name w:val="heading 1"\/>/);
  assert.match(p.get('word/document.xml').toString(), /<w:body><w:p><w:pPr><w:pStyle w:val="Heading1"\/><\/w:pPr>/);
  // The section's properties stay last in the body.
  assert.match(p.get('word/document.xml').toString(), /<w:sectPr>.*<\/w:sectPr><\/w:body>/);
  const fichier = path.join(dossier, 'courses.docx');
  fs.writeFileSync(fichier, sauve);
  const relu = fs.readFileSync(convertir(fichier, 'fodt', dossier), 'utf8');
  assert.match(relu, /<text:h [^>]*text:outline-level="1"[^>]*>Courses<\/text:h>/);
  assert.match(relu, /<text:list [^>]*>[^]*pain[^]*lait[^]*<\/text:list>/);
});

test('what cannot be read whole is never saved: a broken part, a foreign root, a missing body', async () => {
  const cas = [
    ['XML cassé', docxMinimal('<w:p><w:r><w:t>a</w:t></w:r>')],
    ['racine étrangère', zip({
      '[Content_Types].xml': '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>',
      'word/document.xml': '<autre xmlns="urn:x"/>',
    })],
    ['sans corps', zip({
      '[Content_Types].xml': '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>',
      'word/document.xml': `<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"/>`,
    })],
  ];
  for (const [nom, octets] of cas) {
    const e = await ouvrirDocx(octets);
    assert.match(e.document.querySelector('.message').textContent, /n’a pas pu être lu entièrement/, nom);
    assert.equal(e.document.querySelector('.document'), null, nom);
    e.window.dispatchEvent(new e.window.KeyboardEvent('keydown', { key: 's', ctrlKey: true, bubbles: true, cancelable: true }));
    await vider();
    assert.equal(e.pont.appels.filter((a) => a.nom === 'office_enregistrer_fichier_pc').length, 0, nom);
    e.fermer();
  }
  // An OpenDocument text opens read-only with its text; its copy is the file as it was.
  const odt = convertir(path.join(dossier, 'rapport.fodt'), 'odt', dossier);
  const e = await ouvrirDocx(fs.readFileSync(odt), 'rapport.odt');
  assert.match(e.document.querySelector('.message.lecture-seule').textContent, /lecture seule hors ligne/);
  assert.match(e.document.querySelector('.document').textContent, /Bonjour le monde entier\./);
  assert.equal(e.document.querySelector('.enregistrer'), null);
  e.fermer();
});

test('the page contract with a Word document: provisional save-as, closing choices, draft kept for a restart', async () => {
  const stockage = {};
  const local = {
    getItem: (k) => (k in stockage ? stockage[k] : null),
    setItem: (k, v) => { stockage[k] = String(v); },
    removeItem: (k) => { delete stockage[k]; },
  };
  let brouillon = null;
  const ouvrir = async (requete) => {
    const pont = pontFactice({
      office_prendre_fichier_pc: fichierPc('Rapport: final.docx', docx),
      ohl_site_joignable: false,
      office_enregistrer_sous_pc: 'Rapport final.docx',
      office_enregistrer_fichier_pc: null,
      office_fermer: null,
      document_note: null,
      // The application's draft store: the bytes kept, read back after their 8-byte time.
      office_brouillon_ecrire: (args) => { brouillon = Buffer.from(args); return null; },
      office_brouillon_lire: (args) => {
        const b = brouillon ? Buffer.concat([Buffer.alloc(args && args.origine ? 9 : 8), brouillon]) : Buffer.alloc(0);
        return b.buffer.slice(b.byteOffset, b.byteOffset + b.length);
      },
      office_brouillon_effacer: () => { brouillon = null; return null; },
    });
    const page = await ouvrirPage('hors-ligne/editeur.html', {
      racine: await construireEditeur(), pont, langues: ['fr-FR'], requete,
      avant(w) {
        Object.defineProperty(w, 'localStorage', { value: local, configurable: true });
        w.history.replaceState = (etat, titre, adresse) => { w.__adresseRemplacee = String(adresse); };
      },
    });
    await vider(20);
    return { ...page, pont, appels: (n) => pont.appels.filter((a) => a.nom === n) };
  };

  // An attachment: its status, no autosave, closing with changes offers save-as, which writes a copy.
  const e = await ouvrir('?tmp=pj&pos=defil:0');
  const d = e.document;
  assert.equal(d.querySelector('.statut').textContent, 'Pièce jointe · pas encore enregistrée sur ton PC');
  const racine = d.querySelector('.document .page');
  const marcheur = d.createTreeWalker(racine, 4);
  for (let n = marcheur.nextNode(); n; n = marcheur.nextNode()) {
    if (n.nodeValue.includes('Bonjour')) { n.nodeValue = n.nodeValue.replace('Bonjour', 'Coucou'); break; }
  }
  racine.dispatchEvent(new e.window.Event('input', { bubbles: true }));
  await e.horloge.tickAsync(31000);
  assert.equal(e.appels('office_enregistrer_fichier_pc').length + e.appels('office_enregistrer_sous_pc').length, 0);
  e.window.__oeFermer();
  assert.equal(d.querySelector('.dialogue p').textContent, 'Tu as des modifications non enregistrées. Fermer quand même ?');
  d.querySelector('.dialogue [data-choix="principal"]').click();
  await vider(20);
  const sous = e.appels('office_enregistrer_sous_pc');
  assert.equal(sous.length, 1);
  assert.deepEqual(sous[0].options, { headers: { 'x-brenza-nom': encodeURIComponent('Rapport: final.docx') } });
  assert.match(parties(Buffer.from(sous[0].args)).get('word/document.xml').toString(), /Coucou/);
  assert.deepEqual(e.pont.noms().filter((n) => n.startsWith('office_')).slice(-2), ['office_enregistrer_sous_pc', 'office_fermer']);
  assert.doesNotMatch(e.window.__adresseRemplacee, /tmp=/);
  e.fermer();

  // Before an update restart: the edited document is kept as a draft and comes back on reopening.
  const f = await ouvrir('');
  const page = f.document.querySelector('.document .page');
  page.querySelector('[data-p]').textContent = 'Titre du brouillon';
  page.dispatchEvent(new f.window.Event('input', { bubbles: true }));
  f.window.dispatchEvent(new f.window.CustomEvent('zizuze:document-noter', { detail: { jeton: 'j1' } }));
  await vider();
  assert.equal(f.appels('document_note')[0].args.brouillon, true);
  assert.equal(f.appels('document_note')[0].args.modifie, true);
  f.fermer();
  const g = await ouvrir('?reprise=1');
  assert.equal(g.document.querySelector('.document .page [data-p]').textContent, 'Titre du brouillon');
  assert.equal(g.document.querySelector('.statut').textContent, 'Modifications non enregistrées');
  g.fermer();
});
