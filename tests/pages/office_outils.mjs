// Office documents for the editor's tests: made by LibreOffice from generated sources, read
// back by LibreOffice after the page saved them, and compared part by part.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import { spawnSync } from 'node:child_process';
import { createRequire } from 'node:module';
import { SHELL } from './outils.mjs';

const exiger = createRequire(path.join(SHELL, 'package.json'));
const { unzipSync, zipSync } = exiger('fflate');

// Answer of office_prendre_fichier_pc: name length (LE u32), name, bytes.
export function fichierPc(nom, contenu) {
  const n = Buffer.from(nom, 'utf8');
  const c = Buffer.isBuffer(contenu) ? contenu : Buffer.from(contenu);
  const b = Buffer.alloc(4 + n.length + c.length);
  b.writeUInt32LE(n.length, 0);
  n.copy(b, 4);
  c.copy(b, 4 + n.length);
  return b.buffer.slice(b.byteOffset, b.byteOffset + b.length);
}

export function dossierTemporaire(prefixe) {
  const d = fs.mkdtempSync(path.join(os.tmpdir(), prefixe));
  process.on('exit', () => fs.rmSync(d, { recursive: true, force: true }));
  return d;
}

// An RGB PNG of one colour.
export function png(largeur, hauteur, [r, v, b]) {
  const ligne = Buffer.concat([Buffer.from([0]), Buffer.from(Array.from({ length: largeur }, () => [r, v, b]).flat())]);
  const brut = Buffer.concat(Array.from({ length: hauteur }, () => ligne));
  const crc = (d) => zlib.crc32 ? zlib.crc32(d) : crc32(d);
  const morceau = (type, d) => {
    const t = Buffer.from(type);
    const l = Buffer.alloc(4); l.writeUInt32BE(d.length);
    const c = Buffer.alloc(4); c.writeUInt32BE(crc(Buffer.concat([t, d])) >>> 0);
    return Buffer.concat([l, t, d, c]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(largeur, 0); ihdr.writeUInt32BE(hauteur, 4);
  ihdr.set([8, 2, 0, 0, 0], 8);
  return Buffer.concat([Buffer.from('\x89PNG\r\n\x1a\n', 'latin1'), morceau('IHDR', ihdr),
    morceau('IDAT', zlib.deflateSync(brut)), morceau('IEND', Buffer.alloc(0))]);
}

function crc32(d) {
  let c = ~0;
  for (const o of d) {
    c ^= o;
    for (let k = 0; k < 8; k++) c = (c >>> 1) ^ (0xEDB88320 & -(c & 1));
  }
  return ~c >>> 0;
}

// Makes `d` a LibreOffice profile that has already seen the installed version. Until a profile
// records a version, every start of that version runs LibreOffice's graphics self-tests (several
// 4096 px surfaces filled, most of a conversion's CPU), and a headless start never records it.
export function preparerProfilLibreOffice(d) {
  const r = spawnSync('soffice', ['--version'], { encoding: 'utf8' });
  const version = /LibreOffice (\d+\.\d+)/.exec(r.stdout || '');
  if (version) {
    fs.mkdirSync(path.join(d, 'user'), { recursive: true });
    fs.writeFileSync(path.join(d, 'user', 'registrymodifications.xcu'), `<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Setup/Product"><prop oor:name="ooSetupLastVersion" oor:op="fuse"><value>${version[1]}</value></prop></item>
</oor:items>
`);
  }
  return d;
}

// soffice --headless --convert-to, with a profile of this process's own (test files run side
// by side; making a profile is most of a first conversion's time, so it is kept for the next).
let profil = null;
export function convertir(source, filtre, dossier) {
  if (!profil) profil = preparerProfilLibreOffice(dossierTemporaire('zz-lo-'));
  const r = spawnSync('soffice', [`-env:UserInstallation=file://${profil}`, '--headless', '--norestore',
    '--convert-to', filtre, '--outdir', dossier, source], { encoding: 'utf8', timeout: 600000 });
  const ext = filtre.split(':')[0];
  const sortie = path.join(dossier, path.basename(source).replace(/\.[^.]+$/, '') + '.' + ext);
  if (!fs.existsSync(sortie)) throw new Error(`soffice n'a pas converti ${source} en ${ext} : ${r.stderr} ${r.stdout}`);
  return sortie;
}

export function texteDuPdf(pdf) {
  const r = spawnSync('pdftotext', ['-layout', pdf, '-'], { encoding: 'utf8' });
  if (r.status !== 0) throw new Error('pdftotext : ' + r.stderr);
  return r.stdout;
}

// name -> bytes of every part, in the archive's order.
export function parties(octets) {
  const ordre = [];
  const f = unzipSync(new Uint8Array(octets), { filter: (i) => { ordre.push(i.name); return true; } });
  return new Map(ordre.map((n) => [n, Buffer.from(f[n])]));
}

export function zip(entrees) {
  return Buffer.from(zipSync(Object.fromEntries(Object.entries(entrees).map(([n, c]) => [n, typeof c === 'string' ? Buffer.from(c) : c]))));
}

