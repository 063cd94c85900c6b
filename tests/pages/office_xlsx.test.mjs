// Workbooks in the offline editor: a workbook made by LibreOffice is opened, cells are changed
// through the grid and formula bar, saved, and LibreOffice reads the result back.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { spawnSync } from 'node:child_process';
import { pathToFileURL } from 'node:url';
import { JSDOM, SHELL, ouvrirPage, pontFactice, vider, construireEditeur } from './outils.mjs';
import { fichierPc, dossierTemporaire, convertir, parties } from './office_outils.mjs';
import { modulesOffice } from './office_modules.mjs';


const sansLO = spawnSync('sh', ['-c', 'command -v soffice']).status !== 0 && 'LibreOffice absent';

// Two sheets, column widths, a two-decimal format with thousands, a percent, a date, a
// shared-string text and formulas (one of them on the other sheet).
const CLASSEUR_FODS = `<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0" xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 xmlns:number="urn:oasis:names:tc:opendocument:xmlns:datastyle:1.0" xmlns:of="urn:oasis:names:tc:opendocument:xmlns:of:1.2"
 office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">
 <office:automatic-styles>
  <style:style style:name="co1" style:family="table-column"><style:table-column-properties style:column-width="5cm"/></style:style>
  <style:style style:name="co2" style:family="table-column"><style:table-column-properties style:column-width="2.5cm"/></style:style>
  <number:number-style style:name="N2"><number:number number:decimal-places="2" number:min-decimal-places="2" number:min-integer-digits="1" number:grouping="true"/></number:number-style>
  <number:percentage-style style:name="P1"><number:number number:decimal-places="0" number:min-decimal-places="0" number:min-integer-digits="1"/><number:text>%</number:text></number:percentage-style>
  <number:date-style style:name="D1"><number:day number:style="long"/><number:text>/</number:text><number:month number:style="long"/><number:text>/</number:text><number:year number:style="long"/></number:date-style>
  <style:style style:name="ce1" style:family="table-cell" style:data-style-name="N2"/>
  <style:style style:name="ce2" style:family="table-cell" style:data-style-name="P1"/>
  <style:style style:name="ce3" style:family="table-cell" style:data-style-name="D1"/>
 </office:automatic-styles>
 <office:body><office:spreadsheet>
  <table:table table:name="Ventes">
   <table:table-column table:style-name="co1"/><table:table-column table:style-name="co2" table:number-columns-repeated="3"/>
   <table:table-row>
    <table:table-cell office:value-type="float" office:value="1"><text:p>1</text:p></table:table-cell>
    <table:table-cell office:value-type="string"><text:p>pommes</text:p></table:table-cell>
    <table:table-cell table:style-name="ce1" office:value-type="float" office:value="1234.5"><text:p>1 234,50</text:p></table:table-cell>
    <table:table-cell table:style-name="ce3" office:value-type="date" office:date-value="2024-03-15"><text:p>15/03/2024</text:p></table:table-cell>
   </table:table-row>
   <table:table-row>
    <table:table-cell office:value-type="float" office:value="2"><text:p>2</text:p></table:table-cell>
    <table:table-cell office:value-type="string"><text:p>poires</text:p></table:table-cell>
    <table:table-cell table:style-name="ce2" office:value-type="percentage" office:value="0.25"><text:p>25%</text:p></table:table-cell>
   </table:table-row>
   <table:table-row>
    <table:table-cell office:value-type="float" office:value="3"><text:p>3</text:p></table:table-cell>
    <table:table-cell office:value-type="string"><text:p>pommes</text:p></table:table-cell>
   </table:table-row>
   <table:table-row>
    <table:table-cell table:formula="of:=SUM([.A1:.A3])" office:value-type="float" office:value="6"><text:p>6</text:p></table:table-cell>
    <table:table-cell table:formula="of:=[.A4]*2" office:value-type="float" office:value="12"><text:p>12</text:p></table:table-cell>
    <table:table-cell table:formula="of:=IF([.A4]&gt;10;&quot;beaucoup&quot;;&quot;peu&quot;)" office:value-type="string" office:string-value="peu"><text:p>peu</text:p></table:table-cell>
   </table:table-row>
  </table:table>
  <table:table table:name="Bilan">
   <table:table-row>
    <table:table-cell office:value-type="string"><text:p>total</text:p></table:table-cell>
    <table:table-cell table:formula="of:=[$Ventes.A4]+100" office:value-type="float" office:value="106"><text:p>106</text:p></table:table-cell>
   </table:table-row>
   <table:table-row>
    <table:table-cell table:number-columns-spanned="2" table:number-rows-spanned="1" office:value-type="string"><text:p>note sur deux colonnes</text:p></table:table-cell><table:covered-table-cell/>
   </table:table-row>
  </table:table>
 </office:spreadsheet></office:body></office:document>`;

let tmp;
let xlsx;
let window;
let modules;

before(async () => {
  tmp = dossierTemporaire('zz-xlsx-');
  ({ window } = new JSDOM('<!doctype html><html><head></head><body></body></html>', { pretendToBeVisual: true }));
  modules = await modulesOffice(window);
  if (!sansLO) {
    fs.writeFileSync(path.join(tmp, 'classeur.fods'), CLASSEUR_FODS);
    xlsx = fs.readFileSync(convertir(path.join(tmp, 'classeur.fods'), 'xlsx', tmp));
  }
});
after(() => window?.close());

async function ouvrirClasseur(octets, o = {}) {
  const { ouvrirPaquet } = modules.paquet;
  const conteneur = window.document.createElement('div');
  window.document.body.replaceChildren(conteneur);
  let signaux = 0;
  const editeur = await modules.xlsx.ouvrir(ouvrirPaquet(new Uint8Array(octets)), conteneur, {
    langue: o.langue || 'fr', textes: {}, lectureSeule: !!o.lectureSeule, position: o.position,
    signalerModification: () => { signaux++; },
    ouvrirFenetre: () => null, commande: async () => null,
  });
  const d = window.document;
  const saisie = d.querySelector('.zx-formule');
  return {
    editeur, conteneur, saisie,
    signaux: () => signaux,
    caseDe: (ref) => d.querySelector(`td[data-cellule="${ref}"]`),
    choisir(ref) { d.querySelector(`td[data-cellule="${ref}"]`).dispatchEvent(new window.MouseEvent('click', { bubbles: true })); },
    // Types into the formula bar and presses Enter, as a user does.
    taper(ref, texte) {
      this.choisir(ref);
      saisie.value = texte;
      saisie.dispatchEvent(new window.KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }));
    },
    onglet(nom) {
      const b = Array.from(d.querySelectorAll('.zx-onglets button')).find((x) => x.textContent === nom);
      b.dispatchEvent(new window.MouseEvent('click', { bubbles: true }));
    },
  };
}

// LibreOffice reads the saved workbook back: every sheet as CSV (values as shown), by name.
function relireCsv(octets, nom) {
  const fichier = path.join(tmp, nom + '.xlsx');
  fs.writeFileSync(fichier, octets);
  const dossier = fs.mkdtempSync(path.join(tmp, 'csv-'));
  try {
    convertir(fichier, 'csv:Text - txt - csv (StarCalc):44,34,76,1,,1033,false,true,true,false,false,-1', dossier);
  } catch {
    // One file per sheet, "<name>-<sheet>.csv": checked below.
  }
  const feuilles = {};
  for (const f of fs.readdirSync(dossier)) {
    const m = /^.+?-(.+)\.csv$/.exec(f);
    if (m) feuilles[m[1]] = fs.readFileSync(path.join(dossier, f), 'utf8');
  }
  assert.ok(Object.keys(feuilles).length > 0, 'LibreOffice wrote no CSV');
  return feuilles;
}

test('the workbook shows its sheets, values through their number formats, and column widths', { skip: sansLO }, async () => {
  const c = await ouvrirClasseur(xlsx);
  const texte = c.editeur.texteVisible();
  assert.match(texte, /^Ventes \| Bilan\n/);
  assert.match(texte, /1\tpommes\t1\u202f?\s?234,50\t15\/03\/2024/);
  assert.match(texte, /2\tpoires\t25\u00a0?%/);
  assert.match(texte, /6\t12\tpeu/);
  const cols = Array.from(c.conteneur.querySelectorAll('col')).map((x) => parseInt(x.style.width, 10));
  assert.ok(cols[1] > cols[2] * 1.6, `first column wider: ${cols.slice(0, 4)}`);
  c.choisir('A4');
  assert.equal(c.saisie.value, '=SUM(A1:A3)');
  c.onglet('Bilan');
  assert.match(c.editeur.texteVisible(), /total\t106/);
  assert.equal(c.caseDe('A2').colSpan, 2, 'merged cells show as one');
  assert.equal(c.caseDe('B2').hidden, true);
  assert.equal(c.editeur.modifie(), false);
  // Reopened where the user was.
  const r = await ouvrirClasseur(xlsx, { position: { feuille: 2, cellule: 'B1' } });
  assert.equal(r.saisie.value, '=Ventes!A4+100');
  assert.deepEqual(r.editeur.position(), { feuille: 2, cellule: 'B1' });
});

test('a changed cell recalculates its dependents, even on another sheet, and LibreOffice shows the saved values', { skip: sansLO }, async () => {
  const c = await ouvrirClasseur(xlsx);
  c.taper('A2', '12');
  assert.equal(c.caseDe('A4').textContent, '16');
  assert.equal(c.caseDe('B4').textContent, '32');
  assert.equal(c.caseDe('C4').textContent, 'beaucoup');
  c.taper('B2', 'abricots');
  c.taper('D3', '=A4/4');
  assert.equal(c.caseDe('D3').textContent, '4');
  assert.equal(c.editeur.modifie(), true);
  assert.ok(c.signaux() >= 3);
  c.onglet('Bilan');
  assert.match(c.editeur.texteVisible(), /total\t116/);

  const sauve = c.editeur.enregistrer();
  const avant = parties(xlsx);
  const apres = parties(sauve);
  assert.deepEqual([...apres.keys()], [...avant.keys()], 'same parts in the same order');
  const feuille1 = [...avant.keys()].find((n) => /worksheets\/sheet1\.xml$/.test(n));
  const changees = [...avant.keys()].filter((n) => !avant.get(n).equals(apres.get(n)));
  assert.deepEqual(changees.sort(), ['xl/sharedStrings.xml', feuille1, 'xl/worksheets/sheet2.xml'].sort());
  // The cached results are in the file itself, for programs that do not recalculate.
  const xml = apres.get(feuille1).toString('utf8');
  assert.match(xml, /<c r="A4"[^>]*><f[^>]*>SUM\(A1:A3\)<\/f><v>16<\/v><\/c>/);
  assert.match(xml, /<c r="C4"[^>]*t="str"[^>]*><f[^>]*>[^<]*<\/f><v>beaucoup<\/v><\/c>/);

  const { Ventes: ventes, Bilan: bilan } = relireCsv(sauve, 'change');
  // Shown through the formats the workbook kept (LibreOffice's English forms here).
  assert.match(ventes, /^1,pommes,"1,234\.50",15\/03\/2024$/m);
  assert.match(ventes, /^12,abricots,25%,$/m);
  assert.match(ventes, /^3,pommes,,4$/m);
  assert.match(ventes, /^16,32,beaucoup,$/m);
  assert.match(bilan, /^total,116$/m);
});

test('typed contents: numbers with either decimal mark, forced text, emptied cells, new cells far out', { skip: sansLO }, async () => {
  const c = await ouvrirClasseur(xlsx);
  c.taper('A1', '1,5');
  assert.equal(c.caseDe('A4').textContent, '6,5');
  c.taper('A1', "'007");
  assert.equal(c.caseDe('A1').textContent, '007');
  assert.equal(c.caseDe('A4').textContent, '5', 'text is not summed');
  c.taper('A3', '');
  assert.equal(c.caseDe('A4').textContent, '2');
  // Undone and redone from the grid.
  const grille = c.conteneur.querySelector('.zx-grille');
  const raccourci = (key, o = {}) => grille.dispatchEvent(new window.KeyboardEvent('keydown', { key, ctrlKey: true, bubbles: true, cancelable: true, ...o }));
  raccourci('z');
  assert.equal(c.caseDe('A3').textContent, '3');
  assert.equal(c.caseDe('A4').textContent, '5');
  raccourci('y');
  assert.equal(c.caseDe('A4').textContent, '2');
  c.taper('C3', 'vrai');
  assert.equal(c.caseDe('C3').textContent, 'VRAI');
  c.taper('D4', '=IF(C3,"oui","non")');
  assert.equal(c.caseDe('D4').textContent, 'oui');
  // A volatile formula is worked out again at every change, as office suites do.
  c.taper('E1', '=RAND()');
  const hasard = c.caseDe('E1').textContent;
  c.taper('A2', '5');
  assert.notEqual(c.caseDe('E1').textContent, hasard);
  c.taper('A2', '2');
  c.taper('E1', '');
  c.taper('F40', 'loin');
  c.taper('B5', '=F40&" et "&B1');
  assert.equal(c.caseDe('B5').textContent, 'loin et pommes');
  const sauve = c.editeur.enregistrer();
  const { Ventes: ventes } = relireCsv(sauve, 'saisies');
  const lignes = ventes.split('\n');
  assert.match(lignes[0], /^007,pommes,/);
  assert.match(lignes[2], /^,pommes,TRUE,,/);
  assert.match(lignes[3], /^2,4,peu,oui,/);
  assert.match(lignes[4], /^,loin et pommes/);
  assert.match(lignes[39], /^,,,,,loin$/);
});

test('a formula the engine cannot work out keeps its value and asks the next office suite to recalculate', { skip: sansLO }, async () => {
  const c = await ouvrirClasseur(xlsx);
  c.taper('E1', '=TEXTJOIN("-",TRUE,B1:B3)');
  c.taper('E2', '=E2+1');
  c.taper('E3', '=E1&"!"');
  assert.deepEqual(['E1', 'E2', 'E3'].map((r) => c.caseDe(r).textContent), ['#NAME?', '#CIRC!', '#NAME?']);
  const sauve = c.editeur.enregistrer();
  const p = parties(sauve);
  assert.match(p.get('xl/workbook.xml').toString('utf8'), /<calcPr[^>]*fullCalcOnLoad="1"/);
  const feuille = p.get('xl/worksheets/sheet1.xml').toString('utf8');
  assert.match(feuille, /<c r="E1"[^>]*><f>_xlfn.TEXTJOIN\("-",TRUE,B1:B3\)<\/f><\/c>/, 'the newer function carries its prefix, and no value is made up');
  assert.match(feuille, /<c r="E3"[^>]*><f>E1&amp;"!"<\/f><\/c>/);
  const { Ventes: ventes } = relireCsv(sauve, 'incalculable');
  assert.match(ventes.split('\n')[0], /,pommes-poires-pommes$/);
  assert.match(ventes.split('\n')[2], /,pommes-poires-pommes!$/);
});

test('a read-only workbook cannot be changed', { skip: sansLO }, async () => {
  const c = await ouvrirClasseur(xlsx, { lectureSeule: true });
  c.taper('A2', '50');
  assert.equal(c.caseDe('A4').textContent, '6');
  assert.equal(c.editeur.modifie(), false);
  assert.ok(c.saisie.readOnly);
});

test('a workbook whose parts cannot be read whole is refused as unreadable', async () => {
  const { ouvrirPaquet, ErreurDocument } = modules.paquet;
  const { zipSync, strToU8 } = modules.fflate;
  const base = {
    '[Content_Types].xml': strToU8('<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>'),
    '_rels/.rels': strToU8('<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>'),
    'xl/workbook.xml': strToU8('<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="A" sheetId="1" r:id="rId1"/></sheets></workbook>'),
    'xl/_rels/workbook.xml.rels': strToU8('<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet" Target="worksheets/sheet1.xml"/><Relationship Id="rId2" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/sharedStrings" Target="sharedStrings.xml"/></Relationships>'),
    'xl/sharedStrings.xml': strToU8('<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><si><t>un</t></si></sst>'),
  };
  const feuille = (donnees) => strToU8(`<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>${donnees}</sheetData></worksheet>`);
  const cas = [
    ['a shared string that is not there', { 'xl/worksheets/sheet1.xml': feuille('<row r="1"><c r="A1" t="s"><v>4</v></c></row>') }],
    ['a number that is not one', { 'xl/worksheets/sheet1.xml': feuille('<row r="1"><c r="A1"><v>douze</v></c></row>') }],
    ['a cell outside its row', { 'xl/worksheets/sheet1.xml': feuille('<row r="1"><c r="A2"><v>1</v></c></row>') }],
    ['a sheet part missing', {}],
    ['broken XML', { 'xl/worksheets/sheet1.xml': strToU8('<worksheet><sheetData><row></worksheet>') }],
  ];
  for (const [quoi, ajout] of cas) {
    const octets = zipSync({ ...base, ...ajout });
    await assert.rejects(ouvrirClasseur(octets), (e) => { assert.ok(e instanceof ErreurDocument, quoi); assert.equal(e.code, 'illisible', quoi); return true; });
  }
  // The same package with a sound sheet opens.
  const bon = zipSync({ ...base, 'xl/worksheets/sheet1.xml': feuille('<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="str"><f>A1&amp;"!"</f><v>un!</v></c></row>') });
  const c = await ouvrirClasseur(bon);
  assert.match(c.editeur.texteVisible(), /^A\nun\tun!$/);
});

test('in the real page: A2 changed in the grid, Ctrl+S; the saved workbook shows the new sum in LibreOffice', { skip: sansLO }, async () => {
  const pont = pontFactice({
    office_prendre_fichier_pc: fichierPc('Ventes.xlsx', xlsx),
    ohl_site_joignable: false,
    office_enregistrer_fichier_pc: null,
    office_fermer: null,
  });
  const page = await ouvrirPage('hors-ligne/editeur.html', { racine: await construireEditeur(), pont, langues: ['fr-FR'] });
  try {
    await vider(20);
    const d = page.document;
    const w = page.window;
    assert.ok(d.querySelector('.document.xlsx .zx-classeur'), 'the workbook is shown');
    d.querySelector('td[data-cellule="A2"]').dispatchEvent(new w.MouseEvent('click', { bubbles: true }));
    const saisie = d.querySelector('.zx-formule');
    saisie.value = '12';
    saisie.dispatchEvent(new w.KeyboardEvent('keydown', { key: 'Enter', bubbles: true, cancelable: true }));
    assert.equal(d.querySelector('td[data-cellule="A4"]').textContent, '16');
    w.dispatchEvent(new w.KeyboardEvent('keydown', { key: 's', ctrlKey: true, bubbles: true, cancelable: true }));
    await vider(20);
    const ecrits = pont.appels.filter((a) => a.nom === 'office_enregistrer_fichier_pc');
    assert.equal(ecrits.length, 1);
    const { Ventes: ventes } = relireCsv(Buffer.from(ecrits[0].args), 'page');
    assert.match(ventes, /^16,32,beaucoup,$/m);
  } finally {
    page.fermer();
  }
});


// As another office suite writes them: a shared formula over B1:B3, a calculation chain, inline
// strings and no shared-strings part.
function classeurPartage() {
  const { zipSync, strToU8 } = modules.fflate;
  const ns = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"';
  const rel = (id, type, cible) => `<Relationship Id="${id}" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/${type}" Target="${cible}"/>`;
  return zipSync({
    '[Content_Types].xml': strToU8('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/><Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/><Override PartName="/xl/calcChain.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.calcChain+xml"/></Types>'),
    '_rels/.rels': strToU8(`<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">${rel('rId1', 'officeDocument', 'xl/workbook.xml')}</Relationships>`),
    'xl/workbook.xml': strToU8(`<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<workbook ${ns}><sheets><sheet name="Calcul" sheetId="1" r:id="rId1"/></sheets><calcPr calcId="191029"/></workbook>`),
    'xl/_rels/workbook.xml.rels': strToU8(`<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">${rel('rId1', 'worksheet', 'worksheets/sheet1.xml')}${rel('rId2', 'calcChain', 'calcChain.xml')}</Relationships>`),
    'xl/calcChain.xml': strToU8(`<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<calcChain xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><c r="B1" i="1"/><c r="B2"/><c r="B3"/></calcChain>`),
    'xl/worksheets/sheet1.xml': strToU8(`<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\n<worksheet ${ns}><dimension ref="A1:B3"/><sheetData>`
      + '<row r="1" spans="1:2"><c r="A1"><v>1</v></c><c r="B1"><f t="shared" ref="B1:B3" si="0">A1*10</f><v>10</v></c></row>'
      + '<row r="2" spans="1:2"><c r="A2"><v>2</v></c><c r="B2"><f t="shared" si="0"/><v>20</v></c></row>'
      + '<row r="3" spans="1:2"><c r="A3" t="inlineStr"><is><t>trois</t></is></c><c r="B3"><f t="shared" si="0"/><v>0</v></c></row>'
      + '</sheetData></worksheet>'),
  });
}

test('shared formulas follow their cells, a new text goes inline, and the stale calculation chain is let go', { skip: sansLO }, async () => {
  const octets = classeurPartage();
  const c = await ouvrirClasseur(octets);
  c.choisir('B2');
  assert.equal(c.saisie.value, '=A2*10');
  c.taper('A3', '3');
  assert.equal(c.caseDe('B3').textContent, '30');
  // The first cell of the shared formula changes: the others keep what they computed.
  c.taper('B1', '=A1+1');
  c.taper('A2', '5');
  assert.equal(c.caseDe('B2').textContent, '50');
  c.taper('C1', 'nouveau');
  c.taper('C2', '=SUM(B1:B3)');
  assert.equal(c.caseDe('C2').textContent, '82');
  const sauve = c.editeur.enregistrer();
  const p = parties(sauve);
  const feuille = p.get('xl/worksheets/sheet1.xml').toString('utf8');
  assert.match(feuille, /<dimension ref="A1:C3"\/>/);
  assert.match(feuille, /<row r="1" spans="1:3">/);
  assert.match(feuille, /<c r="C1" t="inlineStr"><is><t>nouveau<\/t><\/is><\/c>/);
  assert.match(feuille, /<c r="B2"><f>A2\*10<\/f><v>50<\/v><\/c>/);
  assert.doesNotMatch(p.get('xl/_rels/workbook.xml.rels').toString('utf8'), /calcChain/);
  const { Calcul: calcul } = relireCsv(sauve, 'partage');
  assert.deepEqual(calcul.trim().split('\n'), ['1,2,nouveau', '5,50,82', '3,30,']);
});

test('number formats as the grid shows them', async () => {
  const { formaterValeur } = await import(pathToFileURL(path.join(SHELL, 'hors-ligne/office/xlsx_format.js')).href);
  const cas = [
    [1234.5, '#,##0.00', 'en', '1,234.50'],
    [1234.5, '#,##0.00 [$€-40C]', 'fr', '1\u202f234,50 €'],
    [-1234.5, '#,##0.00', 'en', '-1,234.50'],
    [-5, '0;(0)', 'en', '(5)'],
    [0, '0;-0;"zéro"', 'fr', 'zéro'],
    [7, '000', 'en', '007'],
    [0.256, '0.0%', 'en', '25.6%'],
    [1500000, '#,##0,"k"', 'en', '1,500k'],
    [12345678, '0.00E+00', 'en', '1.23E+07'],
    [3.14159, 'General', 'fr', '3,14159'],
    [123456789012, 'General', 'en', '1.23457E+11'],
    [45366, 'dd/mm/yyyy', 'fr', '15/03/2024'],
    [45366.75, 'yyyy-mm-dd hh:mm', 'en', '2024-03-15 18:00'],
    [45366, 'd mmmm yyyy', 'fr', '15 mars 2024'],
    [0.5, 'h:mm AM/PM', 'en', '12:00 PM'],
    [1.5, '[h]:mm', 'en', '36:00'],
    ['abc', '0;0;0;"<"@">"', 'en', '<abc>'],
    [true, 'General', 'fr', 'VRAI'],
    [{ erreur: '#DIV/0!' }, '0.00', 'fr', '#DIV/0!'],
  ];
  for (const [valeur, code, langue, attendu] of cas) {
    assert.equal(formaterValeur(valeur, code, langue).replace(/\u00a0/g, '\u202f'), attendu.replace(/\u00a0/g, '\u202f'), `${JSON.stringify(valeur)} ${code}`);
  }
});

test('on a protected sheet only the unlocked cells change', async () => {
  const { zipSync, strToU8 } = modules.fflate;
  const ns = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"';
  const rel = (id, type, cible) => `<Relationship Id="${id}" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/${type}" Target="${cible}"/>`;
  const octets = zipSync({
    '[Content_Types].xml': strToU8('<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>'),
    '_rels/.rels': strToU8(`<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">${rel('rId1', 'officeDocument', 'xl/workbook.xml')}</Relationships>`),
    'xl/workbook.xml': strToU8(`<workbook ${ns}><sheets><sheet name="Devis" sheetId="1" r:id="rId1"/></sheets></workbook>`),
    'xl/_rels/workbook.xml.rels': strToU8(`<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">${rel('rId1', 'worksheet', 'worksheets/sheet1.xml')}${rel('rId2', 'styles', 'styles.xml')}</Relationships>`),
    'xl/styles.xml': strToU8(`<styleSheet ${ns}><cellXfs count="2"><xf numFmtId="0"/><xf numFmtId="0" applyProtection="1"><protection locked="0"/></xf></cellXfs></styleSheet>`),
    'xl/worksheets/sheet1.xml': strToU8(`<worksheet ${ns}><sheetData><row r="1"><c r="A1"><v>1</v></c><c r="B1" s="1"><v>2</v></c><c r="C1"><f>A1+B1</f><v>3</v></c></row></sheetData><sheetProtection sheet="1"/></worksheet>`),
  });
  const c = await ouvrirClasseur(octets);
  c.taper('A1', '10');
  c.taper('D1', '5');
  c.choisir('A1');
  assert.ok(c.saisie.readOnly);
  assert.equal(c.caseDe('A1').textContent, '1');
  assert.equal(c.caseDe('D1').textContent, '');
  c.taper('B1', '20');
  assert.equal(c.caseDe('C1').textContent, '21');
  assert.equal(c.editeur.modifie(), true);
});

test('a block pasted from another program fills the cells from the chosen one, and one undo takes it back', { skip: sansLO }, async () => {
  const c = await ouvrirClasseur(xlsx);
  const grille = c.conteneur.querySelector('.zx-grille');
  const presse = (type, texte) => {
    const ev = new window.Event(type, { bubbles: true, cancelable: true });
    const donnees = { texte };
    ev.clipboardData = { getData: () => donnees.texte, setData: (_, t) => { donnees.texte = t; } };
    grille.dispatchEvent(ev);
    return donnees.texte;
  };
  c.choisir('A2');
  presse('paste', '7\tcerises\r\n"ligne ""deux"""\t=A2*3\r\n');
  assert.equal(c.caseDe('A4').textContent, '8', 'the sum follows the pasted 7 (and text counts for nothing)');
  assert.equal(c.caseDe('B2').textContent, 'cerises');
  assert.equal(c.caseDe('A3').textContent, 'ligne "deux"');
  assert.equal(c.caseDe('B3').textContent, '21');
  c.choisir('B3');
  assert.equal(presse('copy', ''), '21');
  // Far out: the grid grows to show it.
  c.choisir('L1');
  presse('paste', 'a\tb\tc\td\te');
  assert.equal(c.caseDe('P1').textContent, 'e');
  const raccourci = (key) => grille.dispatchEvent(new window.KeyboardEvent('keydown', { key, ctrlKey: true, bubbles: true, cancelable: true }));
  raccourci('z');
  assert.equal(c.caseDe('P1').textContent, '');
  raccourci('z');
  assert.deepEqual(['A2', 'B2', 'A3', 'B3', 'A4'].map((r) => c.caseDe(r).textContent), ['2', 'poires', '3', 'pommes', '6']);
  raccourci('y');
  assert.deepEqual(['A2', 'B2', 'A3', 'B3', 'A4'].map((r) => c.caseDe(r).textContent), ['7', 'cerises', 'ligne "deux"', '21', '8']);
});

test('hidden rows and columns stay hidden; styled empty cells at the far end do not stretch the grid or whole-column sums', async () => {
  const { zipSync, strToU8 } = modules.fflate;
  const ns = 'xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"';
  const rel = (id, type, cible) => `<Relationship Id="${id}" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/${type}" Target="${cible}"/>`;
  const octets = zipSync({
    '[Content_Types].xml': strToU8('<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>'),
    '_rels/.rels': strToU8(`<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">${rel('rId1', 'officeDocument', 'xl/workbook.xml')}</Relationships>`),
    'xl/workbook.xml': strToU8(`<workbook ${ns}><sheets><sheet name="Loin" sheetId="1" r:id="rId1"/></sheets></workbook>`),
    'xl/_rels/workbook.xml.rels': strToU8(`<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">${rel('rId1', 'worksheet', 'worksheets/sheet1.xml')}</Relationships>`),
    'xl/worksheets/sheet1.xml': strToU8(`<worksheet ${ns}><cols><col min="3" max="3" width="9" hidden="1" customWidth="1"/></cols><sheetData>`
      + '<row r="1"><c r="A1"><v>4</v></c><c r="B1"><f>SUM(A:A)</f><v>4</v></c><c r="XFD1" s="1"/></row>'
      + '<row r="3" hidden="1"><c r="A3"><v>0</v></c></row>'
      + '<row r="1048576"><c r="A1048576" s="1"/></row></sheetData></worksheet>'),
  });
  const c = await ouvrirClasseur(octets);
  assert.ok(c.conteneur.querySelectorAll('thead th').length < 20, 'a few columns');
  assert.ok(c.conteneur.querySelectorAll('tbody tr').length <= 200, 'rows drawn by blocks');
  c.taper('A2', '6');
  assert.equal(c.caseDe('B1').textContent, '10');
  // Hidden columns and rows stay hidden.
  assert.equal(c.caseDe('C1').hidden, true);
  assert.equal(c.conteneur.querySelector('tr[data-ligne="3"]').hidden, true);
  assert.equal(c.conteneur.querySelector('tr[data-ligne="2"]').hidden, false);
  // Moving right past the drawn columns grows the grid.
  c.choisir('L1');
  c.conteneur.querySelector('.zx-grille').dispatchEvent(new window.KeyboardEvent('keydown', { key: 'ArrowRight', bubbles: true }));
  c.conteneur.querySelector('.zx-grille').dispatchEvent(new window.KeyboardEvent('keydown', { key: 'ArrowRight', bubbles: true }));
  assert.equal(c.conteneur.querySelector('.zx-nom').textContent, 'N1');
  assert.ok(c.caseDe('N1').classList.contains('zx-choisie'));
});

test('typed numbers follow the language\'s decimal and thousands marks; anything else stays text', async () => {
  const { Classeur } = await import(pathToFileURL(path.join(SHELL, 'hors-ligne/office/xlsx_classeur.js')).href);
  const cas = [
    ['1,5', 'fr', 1.5], ['1.5', 'fr', 1.5], ['1 234,5', 'fr', 1234.5], ['1\u202f234', 'fr', 1234], [',5', 'fr', 0.5],
    ['1,234', 'en', 1234], ['1,234.5', 'en', 1234.5], ['.5', 'en', 0.5], ['-3e2', 'en', -300],
    ['1.234,5', 'de', 1234.5], ['1.234', 'de', 1234], ['1,5', 'it', 1.5],
    // Not numbers there: kept as typed rather than read as something else.
    ['1,5', 'en', '1,5'], ['1.5', 'de', '1.5'], ['1,2,3', 'fr', '1,2,3'], ['12 ans', 'fr', '12 ans'], ['1 2', 'fr', '1 2'],
  ];
  for (const [saisie, langue, attendu] of cas) {
    const lu = Classeur.lireSaisie(saisie, langue);
    assert.deepEqual(lu, typeof attendu === 'number' ? { type: 'nombre', valeur: attendu } : { type: 'texte', valeur: attendu }, `${saisie} (${langue})`);
  }
});
