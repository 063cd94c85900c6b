// Loads a page of shell/ in jsdom with a fake page bridge and a fake clock.
import { createRequire } from 'node:module';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath, pathToFileURL } from 'node:url';

const ici = path.dirname(fileURLToPath(import.meta.url));
export const SHELL = path.resolve(ici, '../../shell');
const exiger = createRequire(path.join(SHELL, 'package.json'));
export const { JSDOM, VirtualConsole } = exiger('jsdom');
export const FakeTimers = exiger('@sinonjs/fake-timers');

// A bridge whose answers come from `reponses`: name -> value, or function(args, options)
// returning a value / a promise, or throwing to refuse. Unknown names are refused like the
// real dispatcher does.
export function pontFactice(reponses = {}) {
  const appels = [];
  return {
    appels,
    invoke(nom, args, options) {
      // The real bridge sends JSON; cloning also brings the page's objects into this realm.
      const octets = args != null && (ArrayBuffer.isView(args) || Object.prototype.toString.call(args) === '[object ArrayBuffer]');
      if (args !== undefined && !octets) args = JSON.parse(JSON.stringify(args));
      if (options !== undefined) options = JSON.parse(JSON.stringify(options));
      appels.push({ nom, args, options });
      if (!(nom in reponses)) return Promise.reject(`command ${nom} not found`);
      const r = reponses[nom];
      try {
        return Promise.resolve(typeof r === 'function' ? r(args, options) : r);
      } catch (e) {
        return Promise.reject(e);
      }
    },
    noms() { return appels.map((a) => a.nom); },
  };
}

// Lets pending promise callbacks of the page run (the clock is fake, the event loop is not).
export async function vider(tours = 5) {
  for (let i = 0; i < tours; i++) await new Promise((r) => setImmediate(r));
}

// The offline editor as the build makes it (its script and style sheet are built from
// shell/hors-ligne/editeur/ and office/), in a temporary folder beside a copy of its page.
let editeurConstruit = null;
export function construireEditeur() {
  if (!editeurConstruit) {
    editeurConstruit = (async () => {
      const dossier = fs.mkdtempSync(path.join(os.tmpdir(), 'zz-editeur-'));
      const { construire } = await import(pathToFileURL(path.join(SHELL, 'outils/construire_editeur.mjs')).href);
      await construire(path.join(dossier, 'hors-ligne'), { minifier: false });
      fs.copyFileSync(path.join(SHELL, 'hors-ligne/editeur.html'), path.join(dossier, 'hors-ligne/editeur.html'));
      process.on('exit', () => fs.rmSync(dossier, { recursive: true, force: true }));
      return dossier;
    })();
  }
  return editeurConstruit;
}

export async function ouvrirPage(relatif, o = {}) {
  const fichier = path.join(o.racine || SHELL, relatif);
  const url = pathToFileURL(fichier).href + (o.requete || '');
  const journal = [];
  const console_ = new VirtualConsole();
  for (const niveau of ['log', 'info', 'warn', 'error']) {
    console_.on(niveau, (...args) => journal.push({ niveau, texte: args.map(String).join(' ') }));
  }
  console_.on('jsdomError', (e) => {
    if (!/Not implemented/.test(e.message)) journal.push({ niveau: 'jsdom', texte: e.stack || e.message });
  });
  let horloge;
  const dom = new JSDOM(fs.readFileSync(fichier, 'utf8'), {
    url,
    runScripts: 'dangerously',
    resources: 'usable',
    pretendToBeVisual: true,
    virtualConsole: console_,
    beforeParse(window) {
      horloge = FakeTimers.withGlobal(window).install({
        now: o.maintenant ?? Date.UTC(2026, 5, 15, 10, 0, 0),
        toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval', 'Date',
          'requestAnimationFrame', 'cancelAnimationFrame'],
      });
      // jsdom lacks the encoding API that every webview has.
      if (!window.TextEncoder) window.TextEncoder = TextEncoder;
      if (!window.TextDecoder) window.TextDecoder = TextDecoder;
      if (o.pont !== null) window.__ZIZUZE__ = o.pont || pontFactice();
      if (o.langues) {
        Object.defineProperty(window.navigator, 'language', { get: () => o.langues[0] });
        Object.defineProperty(window.navigator, 'languages', { get: () => o.langues.slice() });
      }
      if (o.avant) o.avant(window);
    },
  });
  const { window } = dom;
  if (window.document.readyState !== 'complete') {
    await new Promise((r) => window.addEventListener('load', r, { once: true }));
  }
  await vider();
  return { dom, window, document: window.document, horloge, journal,
    fermer() { horloge.uninstall(); window.close(); } };
}

// Runs the fake clock forward, letting promises settle between timers.
export async function avancer(horloge, ms) {
  await horloge.tickAsync(ms);
  await vider();
}

export function touche(window, cible, type, key) {
  const ev = new window.KeyboardEvent(type, { key, bubbles: true, cancelable: true });
  cible.dispatchEvent(ev);
  return ev;
}
