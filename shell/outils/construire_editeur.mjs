#!/usr/bin/env node
// Builds the offline editor's files into a folder (the build runs it; the page tests too):
//   zizuze_ohl_editeur.js   the page (hors-ligne/editeur/page.js) with the office modules and
//                           the npm libraries they use, in one script
//   zizuze_ohl_editeur.css  hors-ligne/editeur/page.css, then the office modules' style sheets
//   zizuze_ohl.version.json the manifest of the offline files ("sha256" digests, in the
//                           manifest's order, each file's name, a NUL, its own SHA-256 in
//                           hexadecimal and a line feed; nothing reads it at run time)
// Usage: node construire_editeur.mjs <output folder>
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';
import { createRequire } from 'node:module';
import { fileURLToPath } from 'node:url';

const SHELL = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const HORS_LIGNE = path.join(SHELL, 'hors-ligne');
const OFFICE = path.join(HORS_LIGNE, 'office');
const esbuild = createRequire(path.join(SHELL, 'package.json'))('esbuild');

const LANGUES = ['fr', 'en', 'es', 'de', 'it'];
const FICHIERS = ['index.html', 'editeur.html', 'zizuze_ohl_editeur.js', 'zizuze_ohl_accueil.js', 'zizuze_ohl_editeur.css']
  .concat(LANGUES.flatMap((l) => ['docx', 'xlsx', 'pptx'].map((e) => `modeles/${l}/vierge.${e}`)));
const CONSTRUITS = new Set(['zizuze_ohl_editeur.js', 'zizuze_ohl_editeur.css', 'zizuze_ohl.version.json']);
const SORTES = ['docx', 'xlsx', 'pptx'];

// "zizuze:modules-office": the modules of the office kinds present in the sources.
const modulesOffice = {
  name: 'modules-office',
  setup(b) {
    b.onResolve({ filter: /^zizuze:modules-office$/ }, () => ({ path: 'modules-office', namespace: 'zizuze' }));
    b.onLoad({ filter: /.*/, namespace: 'zizuze' }, () => {
      const presents = SORTES.filter((s) => fs.existsSync(path.join(OFFICE, s + '.js')));
      return {
        contents: presents.map((s) => `import * as ${s} from './${s}.js';`).join('\n')
          + `\nexport default { ${presents.join(', ')} };\n`,
        resolveDir: OFFICE,
        loader: 'js',
      };
    });
  },
};

// Every source file the build reads, for the build system's dependencies.
export function sources() {
  const liste = [];
  for (const d of ['editeur', 'office']) {
    for (const f of fs.readdirSync(path.join(HORS_LIGNE, d))) liste.push(path.join(HORS_LIGNE, d, f));
  }
  return liste.sort();
}

function feuilleDeStyle() {
  const feuilles = [path.join(HORS_LIGNE, 'editeur', 'page.css')]
    .concat(fs.readdirSync(OFFICE).filter((f) => f.endsWith('.css')).sort().map((f) => path.join(OFFICE, f)));
  return feuilles.map((f) => `@import ${JSON.stringify(f)};`).join('\n');
}

function ecrireAtomique(chemin, donnees) {
  fs.writeFileSync(chemin + '.tmp', donnees);
  fs.renameSync(chemin + '.tmp', chemin);
}

function manifeste(sortie) {
  const empreinte = crypto.createHash('sha256');
  let octets = 0;
  let octetsGzip = 0;
  for (const nom of FICHIERS) {
    const donnees = fs.readFileSync(path.join(CONSTRUITS.has(nom) ? sortie : HORS_LIGNE, nom));
    octets += donnees.length;
    octetsGzip += zlib.gzipSync(donnees, { level: 9 }).length;
    empreinte.update(Buffer.concat([Buffer.from(nom), Buffer.from([0]),
      Buffer.from(crypto.createHash('sha256').update(donnees).digest('hex')), Buffer.from('\n')]));
  }
  const quand = process.env.SOURCE_DATE_EPOCH;
  const moment = quand ? new Date(Number(quand) * 1000) : new Date();
  return {
    contrat: 1,
    sha256: empreinte.digest('hex'),
    octets,
    octetsGzip,
    construitLe: moment.toISOString(),
    fichiers: FICHIERS,
  };
}

export async function construire(sortie, options = {}) {
  fs.mkdirSync(sortie, { recursive: true });
  const commun = { bundle: true, write: false, logLevel: 'silent', charset: 'utf8', legalComments: 'eof',
    minify: options.minifier !== false, target: ['safari15'] };
  const js = await esbuild.build({
    ...commun,
    entryPoints: [path.join(HORS_LIGNE, 'editeur', 'page.js')],
    format: 'iife',
    plugins: [modulesOffice],
    outfile: path.join(sortie, 'zizuze_ohl_editeur.js'),
  });
  const css = await esbuild.build({
    ...commun,
    stdin: { contents: feuilleDeStyle(), resolveDir: HORS_LIGNE, loader: 'css', sourcefile: 'zizuze_ohl_editeur.css' },
    outfile: path.join(sortie, 'zizuze_ohl_editeur.css'),
  });
  ecrireAtomique(path.join(sortie, 'zizuze_ohl_editeur.js'), js.outputFiles[0].contents);
  ecrireAtomique(path.join(sortie, 'zizuze_ohl_editeur.css'), css.outputFiles[0].contents);
  ecrireAtomique(path.join(sortie, 'zizuze_ohl.version.json'), JSON.stringify(manifeste(sortie), null, 2) + '\n');
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const sortie = process.argv[2];
  if (!sortie) {
    console.error('usage : construire_editeur.mjs <dossier de sortie>');
    process.exit(2);
  }
  construire(path.resolve(sortie)).catch((e) => {
    console.error(e && e.errors ? e.errors.map((x) => x.text + (x.location ? ` (${x.location.file}:${x.location.line})` : '')).join('\n') : e);
    process.exit(1);
  });
}
