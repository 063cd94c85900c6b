// Opening time of office documents in the offline editor page, beside LibreOffice.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { performance } from 'node:perf_hooks';
import { ouvrirPage, pontFactice, vider, construireEditeur } from '../../tests/pages/outils.mjs';
import { fichierPc, convertir } from '../../tests/pages/office_outils.mjs';

const PAGES_DOCX = 200;
const RANGS_XLSX = 5000;
const COLONNES_XLSX = 10;
const ESSAIS = 3;

const travail = fs.mkdtempSync(path.join(os.tmpdir(), 'zz-banc-office-'));
process.on('exit', () => fs.rmSync(travail, { recursive: true, force: true }));

const ODF = 'xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
  + 'xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" '
  + 'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
  + 'xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" '
  + 'xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"';
const MOTS = 'le rapport annuel montre une progression nette des ventes dans chaque région du pays avec des écarts'.split(' ');

// About 200 pages: per page a heading, five paragraphs of 70 words (one in bold) and a small table.
function sourceDocx() {
  const corps = [];
  for (let p = 0; p < PAGES_DOCX; p++) {
    corps.push(`<text:h text:outline-level="2">Section ${p + 1}</text:h>`);
    for (let q = 0; q < 5; q++) {
      const mots = Array.from({ length: 70 }, (_, i) => MOTS[(p * 7 + q * 3 + i) % MOTS.length]);
      corps.push(`<text:p>${mots.slice(0, 20).join(' ')} <text:span text:style-name="G">${mots.slice(20, 25).join(' ')}</text:span> ${mots.slice(25).join(' ')}.</text:p>`);
    }
    corps.push('<table:table><table:table-column table:number-columns-repeated="3"/>'
      + `<table:table-row>${[1, 2, 3].map((c) => `<table:table-cell><text:p>${p}-${c}</text:p></table:table-cell>`).join('')}</table:table-row></table:table>`);
    corps.push('<text:p text:style-name="Saut"/>');
  }
  return `<?xml version="1.0" encoding="UTF-8"?><office:document ${ODF} office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.text">
<office:automatic-styles><style:style style:name="G" style:family="text"><style:text-properties fo:font-weight="bold"/></style:style>
<style:style style:name="Saut" style:family="paragraph"><style:paragraph-properties fo:break-after="page"/></style:style></office:automatic-styles>
<office:body><office:text>${corps.join('\n')}</office:text></office:body></office:document>`;
}

function sourceXlsx() {
  const lignes = [];
  for (let r = 0; r < RANGS_XLSX; r++) {
    lignes.push(Array.from({ length: COLONNES_XLSX }, (_, c) => (c === 0 ? `Ligne ${r + 1}` : ((r * 31 + c * 17) % 1000) / 10)).join(','));
  }
  return lignes.join('\n') + '\n';
}

function chrono(fn) {
  const debut = performance.now();
  fn();
  return performance.now() - debut;
}

async function ouvrirDansLaPage(nom, octets, racine) {
  const debut = performance.now();
  const pont = pontFactice({ office_prendre_fichier_pc: fichierPc(nom, octets), ohl_site_joignable: false });
  const page = await ouvrirPage('hors-ligne/editeur.html', { racine, pont, langues: ['fr-FR'] });
  // Opened when the editor's own buttons are there (the module's opening has resolved).
  for (let i = 0; i < 20000 && !page.document.querySelector('.outils .copie, .message'); i++) await vider(1);
  const duree = performance.now() - debut;
  const erreur = page.document.querySelector('.message');
  const texte = page.document.querySelector('.document')?.textContent.length || 0;
  page.fermer();
  if (erreur) throw new Error(`${nom} : ${erreur.textContent}`);
  return { duree, texte };
}

function mediane(valeurs) {
  const v = valeurs.slice().sort((a, b) => a - b);
  return v[Math.floor(v.length / 2)];
}

async function cas(nom, source, filtreSource, filtreRelu) {
  fs.writeFileSync(path.join(travail, nom + source.ext), source.contenu);
  const document = convertir(path.join(travail, nom + source.ext), filtreSource, travail);
  const octets = fs.readFileSync(document);
  const racine = await construireEditeur();
  const page = [];
  let texte = 0;
  for (let i = 0; i < ESSAIS; i++) {
    const r = await ouvrirDansLaPage(path.basename(document), octets, racine);
    page.push(r.duree);
    texte = r.texte;
  }
  const lo = [];
  const relus = fs.mkdtempSync(path.join(travail, 'relu-'));
  for (let i = 0; i < ESSAIS; i++) lo.push(chrono(() => convertir(document, filtreRelu, relus)));
  console.log(`${path.basename(document)} (${(octets.length / 1024).toFixed(0)} Kio, ${texte} caractères affichés)`);
  console.log(`  page (jsdom) : ${mediane(page).toFixed(0)} ms (médiane de ${ESSAIS})`);
  console.log(`  LibreOffice --convert-to ${filtreRelu} : ${mediane(lo).toFixed(0)} ms (médiane de ${ESSAIS}, démarrage compris)`);
  console.log(`rapport temps ouverture zizuze / LibreOffice (${path.basename(document)}) : ${(mediane(page) / mediane(lo)).toFixed(2)}`);
}

// LibreOffice's own start-up, on a one-line document.
fs.writeFileSync(path.join(travail, 'vide.fodt'), `<?xml version="1.0" encoding="UTF-8"?><office:document ${ODF} office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.text"><office:body><office:text><text:p>un</text:p></office:text></office:body></office:document>`);
const vide = [];
for (let i = 0; i < ESSAIS; i++) vide.push(chrono(() => convertir(path.join(travail, 'vide.fodt'), 'pdf', travail)));
console.log(`LibreOffice, démarrage et document d'une ligne : ${mediane(vide).toFixed(0)} ms`);

await cas('rapport', { ext: '.fodt', contenu: sourceDocx() }, 'docx:MS Word 2007 XML', 'pdf');
if (fs.existsSync(new URL('../../shell/hors-ligne/office/xlsx.js', import.meta.url))) {
  await cas('tableau', { ext: '.csv', contenu: sourceXlsx() }, 'xlsx:Calc MS Excel 2007 XML', 'csv');
}
