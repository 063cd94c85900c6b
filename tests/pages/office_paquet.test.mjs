// The office package reader/writer on its own: parts kept byte for byte and in order, stored
// entries left stored, relationships resolved to part names, damaged archives refused.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import path from 'node:path';
import { createRequire } from 'node:module';
import { pathToFileURL } from 'node:url';
import { SHELL, JSDOM } from './outils.mjs';
import { parties } from './office_outils.mjs';

const { zipSync } = createRequire(path.join(SHELL, 'package.json'))('fflate');
const fenetre = new JSDOM('').window;
globalThis.DOMParser = fenetre.DOMParser;
globalThis.XMLSerializer = fenetre.XMLSerializer;
const { ouvrirPaquet, ErreurDocument } = await import(pathToFileURL(path.join(SHELL, 'hors-ligne/office/paquet.js')).href);

const TYPES = '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"/>';
const RELS = (cibles) => '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
  + cibles.map(([id, cible, mode]) => `<Relationship Id="${id}" Type="urn:t/${id}" Target="${cible}"${mode ? ` TargetMode="${mode}"` : ''}/>`).join('')
  + '</Relationships>';
const octets = (s) => new TextEncoder().encode(s);

// "9" and "10" come before the other names in a plain object: the order must still be the archive's.
function archive() {
  return zipSync({
    '[Content_Types].xml': octets(TYPES),
    'word/document.xml': octets('<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n<d><p>é</p></d>'),
    'word/_rels/document.xml.rels': octets(RELS([['r1', 'media/a.png'], ['r2', '../customXml/item1.xml'],
      ['r3', '/word/styles.xml'], ['r4', 'https://exemple.invalid/x', 'External'], ['r5', 'media/b%20c.png']])),
    'word/media/a.png': [new Uint8Array([137, 80, 78, 71, 1, 2, 3]), { level: 0 }],
    10: octets('dix'),
    9: octets('neuf'),
  });
}

test('parts come back byte for byte, in order, stored ones stored; a new part goes last', () => {
  const p = ouvrirPaquet(archive());
  const noms = ['[Content_Types].xml', 'word/document.xml', 'word/_rels/document.xml.rels', 'word/media/a.png', '9', '10'];
  assert.deepEqual(p.noms().sort(), noms.slice().sort());
  const ordre = p.noms();
  const doc = p.lireXml('/WORD/Document.xml');
  doc.getElementsByTagName('p')[0].textContent = 'è';
  p.ecrireXml('word/document.xml', doc);
  p.ecrire('word/nouveau.xml', '<n/>');
  const sortie = p.enregistrer();
  const avant = parties(archive());
  const apres = parties(sortie);
  assert.deepEqual([...apres.keys()], [...ordre, 'word/nouveau.xml']);
  for (const n of ordre.filter((x) => x !== 'word/document.xml')) assert.ok(apres.get(n).equals(avant.get(n)), n);
  assert.equal(apres.get('word/document.xml').toString(), '<?xml version="1.0" encoding="UTF-8" standalone="yes"?>\r\n<d><p>è</p></d>');
  // The stored picture is still stored (method 0 in its local header).
  const b = Buffer.from(sortie);
  const i = b.indexOf('word/media/a.png');
  assert.equal(b.readUInt16LE(i - 30 + 8), 0);
  assert.equal(ouvrirPaquet(sortie).lire('word/nouveau.xml').length, 4);
});

test('relationships: targets resolved from the part\'s folder; external ones as written', () => {
  const p = ouvrirPaquet(archive());
  assert.deepEqual(p.relations('word/document.xml'), [
    { id: 'r1', type: 'urn:t/r1', cible: 'word/media/a.png' },
    { id: 'r2', type: 'urn:t/r2', cible: 'customXml/item1.xml' },
    { id: 'r3', type: 'urn:t/r3', cible: 'word/styles.xml' },
    { id: 'r4', type: 'urn:t/r4', cible: 'https://exemple.invalid/x', externe: true },
    { id: 'r5', type: 'urn:t/r5', cible: 'word/media/b c.png' },
  ]);
  assert.deepEqual(p.relations(''), []);
  assert.deepEqual(p.relations('word/media/a.png'), []);
});

test('what is not a whole office package is refused as unreadable', () => {
  const cas = [
    ['pas une archive', octets('bonjour')],
    ['sans types de contenu', zipSync({ 'a.xml': octets('<a/>') })],
    ['archive tronquée', archive().slice(0, 200)],
  ];
  for (const [nom, o] of cas) {
    assert.throws(() => ouvrirPaquet(o), (e) => e instanceof ErreurDocument && e.code === 'illisible', nom);
  }
  const p = ouvrirPaquet(zipSync({ '[Content_Types].xml': octets(TYPES), 'x.xml': octets('<a><b></a>'), 'y.xml': new Uint8Array([0x3c, 0xff, 0x3e]) }));
  for (const nom of ['x.xml', 'y.xml', 'absent.xml']) {
    assert.throws(() => p.lireXml(nom), (e) => e.code === 'illisible', nom);
  }
  // OpenDocument packages have no content types: they open when asked for.
  assert.deepEqual(ouvrirPaquet(zipSync({ mimetype: octets('x') }), { typesDeContenu: false }).noms(), ['mimetype']);
});
