// The blank office documents, the question icons and the offline files' manifest.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import crypto from 'node:crypto';
import { spawnSync } from 'node:child_process';
import { SHELL, JSDOM, construireEditeur } from './outils.mjs';
import { preparerProfilLibreOffice } from './office_outils.mjs';

const LANGUES = { fr: ['fr-FR', 'Feuil1'], en: ['en-GB', 'Sheet1'], es: ['es-ES', 'Hoja1'], de: ['de-DE', 'Tabelle1'], it: ['it-IT', 'Foglio1'] };
const MODELES = path.join(SHELL, 'hors-ligne', 'modeles');
const { DOMParser } = new JSDOM('').window;

// Reads a zip through its central directory (stored and deflated entries).
function lireZip(octets) {
  let fin = octets.length - 22;
  while (fin >= 0 && octets.readUInt32LE(fin) !== 0x06054b50) fin--;
  assert.ok(fin >= 0, 'fin de répertoire central introuvable');
  const n = octets.readUInt16LE(fin + 10);
  let p = octets.readUInt32LE(fin + 16);
  const parties = new Map();
  for (let i = 0; i < n; i++) {
    assert.equal(octets.readUInt32LE(p), 0x02014b50);
    const methode = octets.readUInt16LE(p + 10);
    const compresse = octets.readUInt32LE(p + 20);
    const taille = octets.readUInt32LE(p + 24);
    const lNom = octets.readUInt16LE(p + 28), lExtra = octets.readUInt16LE(p + 30), lCom = octets.readUInt16LE(p + 32);
    const local = octets.readUInt32LE(p + 42);
    const nom = octets.subarray(p + 46, p + 46 + lNom).toString('utf8');
    const debut = local + 30 + octets.readUInt16LE(local + 26) + octets.readUInt16LE(local + 28);
    const brut = octets.subarray(debut, debut + compresse);
    const donnees = methode === 0 ? brut : zlib.inflateRawSync(brut);
    assert.equal(donnees.length, taille, nom);
    parties.set(nom, donnees.toString('utf8'));
    p += 46 + lNom + lExtra + lCom;
  }
  return parties;
}

function xml(texte, nom) {
  const d = new DOMParser().parseFromString(texte, 'application/xml');
  assert.equal(d.getElementsByTagName('parsererror').length, 0, `${nom} : XML mal formé`);
  return d;
}

// Checks what every Office Open XML reader relies on: content types for every part, every
// relationship target present, well-formed XML. Returns the parsed parts.
function verifierPaquet(fichier, principal, typePrincipal) {
  const parties = lireZip(fs.readFileSync(fichier));
  const noms = [...parties.keys()];
  assert.equal(noms[0], '[Content_Types].xml');
  const docs = new Map();
  for (const [nom, texte] of parties) docs.set(nom, xml(texte, nom));
  const types = docs.get('[Content_Types].xml');
  const defauts = new Map([...types.getElementsByTagName('Default')].map((e) => [e.getAttribute('Extension'), e.getAttribute('ContentType')]));
  const surcharges = new Map([...types.getElementsByTagName('Override')].map((e) => [e.getAttribute('PartName'), e.getAttribute('ContentType')]));
  for (const part of surcharges.keys()) assert.ok(parties.has(part.slice(1)), `${part} annoncé mais absent`);
  for (const nom of noms.filter((n) => n !== '[Content_Types].xml')) {
    assert.ok(surcharges.has('/' + nom) || defauts.has(nom.split('.').pop()), `${nom} sans type`);
  }
  assert.equal(surcharges.get('/' + principal), typePrincipal);
  for (const nom of noms.filter((n) => n.endsWith('.rels'))) {
    const source = nom.replace(/_rels\/([^/]*)\.rels$/, '$1');
    const dossier = path.posix.dirname(source === '.rels' ? '' : source);
    for (const r of docs.get(nom).getElementsByTagName('Relationship')) {
      const cible = path.posix.normalize(path.posix.join(nom === '_rels/.rels' ? '' : dossier, r.getAttribute('Target')));
      assert.ok(parties.has(cible), `${nom} → ${cible} absent`);
    }
  }
  const racine = docs.get('_rels/.rels').getElementsByTagName('Relationship');
  assert.ok([...racine].some((r) => r.getAttribute('Target') === principal && r.getAttribute('Type').endsWith('/officeDocument')));
  const coeur = docs.get('docProps/core.xml');
  assert.equal(coeur.getElementsByTagName('dc:creator')[0].textContent, 'ZIZUZE');
  assert.equal(coeur.getElementsByTagName('cp:lastModifiedBy')[0].textContent, 'ZIZUZE');
  return docs;
}

test('blank Word documents: A4, proofing language per language over a French default', () => {
  for (const [langue, [relecture]] of Object.entries(LANGUES)) {
    const docs = verifierPaquet(path.join(MODELES, langue, 'vierge.docx'), 'word/document.xml',
      'application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml');
    const taille = docs.get('word/document.xml').getElementsByTagName('w:pgSz')[0];
    assert.deepEqual([taille.getAttribute('w:w'), taille.getAttribute('w:h')], ['11907', '16839']);
    const styles = docs.get('word/styles.xml');
    const defaut = styles.getElementsByTagName('w:rPrDefault')[0].getElementsByTagName('w:lang')[0];
    assert.equal(defaut.getAttribute('w:val'), 'fr-FR');
    const normal = [...styles.getElementsByTagName('w:style')].find((s) => s.getAttribute('w:type') === 'paragraph' && s.getAttribute('w:default') === '1');
    assert.equal(normal.getElementsByTagName('w:lang')[0].getAttribute('w:val'), relecture, langue);
  }
});

test('blank workbooks: one sheet named in the language, A4', () => {
  for (const [langue, [, feuille]] of Object.entries(LANGUES)) {
    const docs = verifierPaquet(path.join(MODELES, langue, 'vierge.xlsx'), 'xl/workbook.xml',
      'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml');
    const feuilles = [...docs.get('xl/workbook.xml').getElementsByTagName('sheet')].map((s) => s.getAttribute('name'));
    assert.deepEqual(feuilles, [feuille], langue);
    assert.equal(docs.get('xl/worksheets/sheet1.xml').getElementsByTagName('pageSetup')[0].getAttribute('paperSize'), '9');
  }
});

test('blank presentations: one 16:9 slide through master and layout', () => {
  for (const langue of Object.keys(LANGUES)) {
    const docs = verifierPaquet(path.join(MODELES, langue, 'vierge.pptx'), 'ppt/presentation.xml',
      'application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml');
    const taille = docs.get('ppt/presentation.xml').getElementsByTagName('p:sldSz')[0];
    assert.deepEqual([taille.getAttribute('cx'), taille.getAttribute('cy')], ['12192000', '6858000']);
    assert.equal(docs.get('ppt/presentation.xml').getElementsByTagName('p:sldId').length, 1);
  }
});

const soffice = ['soffice', 'libreoffice'].find((p) => spawnSync('sh', ['-c', `command -v ${p}`]).status === 0);

test('LibreOffice opens every blank document at its page size', { skip: !soffice && 'LibreOffice absent', timeout: 240000 }, () => {
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'zizuze-modeles-'));
  try {
    const entree = path.join(tmp, 'entree');
    fs.mkdirSync(entree);
    const fichiers = [];
    for (const langue of Object.keys(LANGUES)) {
      for (const ext of ['docx', 'xlsx', 'pptx']) {
        const nom = `${langue}_${ext}.${ext}`;
        fs.copyFileSync(path.join(MODELES, langue, `vierge.${ext}`), path.join(entree, nom));
        fichiers.push(path.join(entree, nom));
      }
    }
    preparerProfilLibreOffice(path.join(tmp, 'profil'));
    const r = spawnSync(soffice, ['--headless', '--norestore', `-env:UserInstallation=file://${tmp}/profil`,
      '--convert-to', 'pdf', '--outdir', path.join(tmp, 'sortie'), ...fichiers],
    { env: { ...process.env, HOME: tmp }, encoding: 'utf8', timeout: 200000 });
    assert.equal(r.status, 0, r.stderr);
    for (const f of fichiers) {
      const base = path.basename(f).replace(/\.\w+$/, '');
      const pdf = fs.readFileSync(path.join(tmp, 'sortie', base + '.pdf')).toString('latin1');
      assert.ok(pdf.startsWith('%PDF'), base);
      const boite = pdf.match(/MediaBox\s*\[\s*0 0 ([\d.]+) ([\d.]+)/);
      const [l, h] = [Math.round(Number(boite[1])), Math.round(Number(boite[2]))];
      assert.deepEqual([l, h], base.endsWith('pptx') ? [960, 540] : [595, 842], base);
    }
  } finally {
    fs.rmSync(tmp, { recursive: true, force: true });
  }
});

test('question icons: the 18 names, 64×64 RGBA PNG', () => {
  const noms = ['7z', 'csv', 'docx', 'jpg', 'json', 'log', 'md', 'mov', 'mp3', 'mp4', 'pdf', 'png', 'pptx', 'zizuze', 'rar', 'txt', 'xlsx', 'zip'];
  assert.deepEqual(fs.readdirSync(path.join(SHELL, 'question')).sort(), noms.map((n) => n + '.png').sort());
  for (const n of noms) {
    const b = fs.readFileSync(path.join(SHELL, 'question', n + '.png'));
    assert.equal(b.subarray(0, 8).toString('latin1'), '\x89PNG\r\n\x1a\n');
    assert.equal(b.subarray(12, 16).toString(), 'IHDR');
    assert.deepEqual([b.readUInt32BE(16), b.readUInt32BE(20), b[24], b[25]], [64, 64, 8, 6], n);
  }
});

test('offline files manifest: contract 1, the 20 files, sizes and digest of this build', async () => {
  // The editor's script, style sheet and this manifest are built; the other files are shell/'s own.
  const construit = path.join(await construireEditeur(), 'hors-ligne');
  const dossier = path.join(SHELL, 'hors-ligne');
  const m = JSON.parse(fs.readFileSync(path.join(construit, 'zizuze_ohl.version.json'), 'utf8'));
  assert.deepEqual(Object.keys(m), ['contrat', 'sha256', 'octets', 'octetsGzip', 'construitLe', 'fichiers']);
  assert.equal(m.contrat, 1);
  const attendus = ['index.html', 'editeur.html', 'zizuze_ohl_editeur.js', 'zizuze_ohl_accueil.js', 'zizuze_ohl_editeur.css'];
  for (const l of ['fr', 'en', 'es', 'de', 'it']) for (const e of ['docx', 'xlsx', 'pptx']) attendus.push(`modeles/${l}/vierge.${e}`);
  assert.deepEqual(m.fichiers, attendus);
  assert.match(m.construitLe, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
  assert.match(m.sha256, /^[0-9a-f]{64}$/);
  const h = crypto.createHash('sha256');
  let octets = 0;
  for (const f of m.fichiers) {
    const d = fs.readFileSync(path.join(f.startsWith('zizuze_ohl_editeur.') ? construit : dossier, f));
    octets += d.length;
    h.update(Buffer.concat([Buffer.from(f), Buffer.from([0]), Buffer.from(crypto.createHash('sha256').update(d).digest('hex')), Buffer.from('\n')]));
  }
  assert.equal(m.octets, octets);
  assert.equal(m.sha256, h.digest('hex'));
  assert.ok(m.octetsGzip > 0 && m.octetsGzip < m.octets);
});
