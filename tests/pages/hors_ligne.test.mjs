import { test } from 'node:test';
import assert from 'node:assert/strict';
import { ouvrirPage, pontFactice, avancer, vider } from './outils.mjs';

process.env.TZ = 'Europe/Paris';

// Wednesday 10 June 2026, 14:30 in Paris.
const MAINTENANT = Date.UTC(2026, 5, 10, 12, 30);

function stockage(valeurs = {}) {
  return { getItem: (k) => (k in valeurs ? valeurs[k] : null), setItem() { throw new Error('la page n’écrit pas'); } };
}

async function accueil(reponses = {}, o = {}) {
  const pont = o.pont === null ? null : pontFactice({ ohl_recents: [], ohl_reessayer: false, ...reponses });
  const modeles = o.modeles || {};
  const lus = [];
  const page = await ouvrirPage('hors-ligne/index.html', {
    pont,
    maintenant: MAINTENANT,
    langues: o.langues || ['fr-FR'],
    avant(w) {
      Object.defineProperty(w, 'localStorage', { value: stockage(o.stockage), configurable: true });
      w.fetch = async (url) => {
        lus.push(url);
        const corps = modeles[url];
        if (!corps) return { ok: false, status: 404 };
        return { ok: true, status: 200, arrayBuffer: async () => new TextEncoder().encode(corps).buffer };
      };
    },
  });
  const d = page.document;
  return {
    ...page, pont, lus,
    appels: (nom) => pont.appels.filter((a) => a.nom === nom),
    erreur: () => d.querySelector('.erreur').textContent,
    recents: () => [...d.querySelectorAll('.recent')].map((b) => [b.querySelector('b').textContent,
      b.querySelector('.quoi span').textContent, b.querySelector('.quand').textContent]),
  };
}

test('retry schedule: 5 s, then 10, 15, 30 and 30 s after each "not yet"', async () => {
  const a = await accueil();
  const n = () => a.appels('ohl_reessayer').length;
  const jalons = [[4999, 0], [1, 1], [9999, 1], [1, 2], [14999, 2], [1, 3], [29999, 3], [1, 4], [30000, 5], [30000, 6]];
  for (const [ms, attendu] of jalons) {
    await avancer(a.horloge, ms);
    assert.equal(n(), attendu, `après ${ms} ms`);
  }
  a.fermer();
});

test('a true answer ends the loop; failed calls are logged and count as "not yet"', async () => {
  let n = 0;
  const a = await accueil({
    ohl_reessayer: () => { n++; if (n === 1) throw 'sonde impossible'; return n === 3; },
  });
  await avancer(a.horloge, 5000);
  assert.ok(a.journal.some((l) => l.texte.startsWith('[hors-ligne] réessai impossible') && l.texte.includes('sonde impossible')));
  await avancer(a.horloge, 10000);
  await avancer(a.horloge, 15000);
  assert.equal(n, 3);
  await avancer(a.horloge, 120000);
  assert.equal(n, 3);
  a.fermer();
});

test('"online" during a wait retries at once; the button never starts a second call', async () => {
  let liberer;
  let n = 0;
  const a = await accueil({
    ohl_reessayer: () => { n++; return n === 4 ? new Promise((r) => { liberer = r; }) : false; },
  });
  const bouton = a.document.querySelector('button.reessayer');
  await avancer(a.horloge, 5000 + 10000 + 15000); // three failures: now waiting 30 s
  assert.equal(n, 3);
  await avancer(a.horloge, 2000);
  a.window.dispatchEvent(new a.window.Event('online'));
  await vider();
  assert.equal(n, 4);
  // The fourth call is pending: the button is disabled and turns; a click starts nothing.
  assert.equal(bouton.disabled, true);
  assert.ok(bouton.classList.contains('tourne'));
  bouton.disabled = false;
  bouton.click();
  a.window.dispatchEvent(new a.window.Event('online'));
  await avancer(a.horloge, 60000);
  assert.equal(n, 4);
  liberer(false);
  await vider();
  assert.equal(bouton.disabled, false);
  // The pending 30 s wait was cancelled: the next retry comes 30 s after this failure.
  await avancer(a.horloge, 29999);
  assert.equal(n, 4);
  await avancer(a.horloge, 1);
  assert.equal(n, 5);
  a.fermer();
});

test('recent documents: bad entries dropped, dates by day and locale', async () => {
  const heure = (j, h, mi, annee = 2026, mois = 5) => new Date(Date.UTC(annee, mois, j, h - 2, mi)).getTime();
  const recents = [
    { id: 'a', nom: 'Rapport.docx', dossier: '/home/léa/Documents', date: heure(10, 9, 5), ext: 'docx' },
    { id: 'b', nom: 'Budget.xlsx', dossier: '/home/léa', date: heure(9, 23, 59), ext: 'xlsx' },
    { id: 'c', nom: 'Vieux.pptx', dossier: '/home/léa', date: Date.UTC(2025, 2, 12, 12), ext: 'pptx' },
    { id: 'd', nom: 'Mai.txt', dossier: '/home/léa', date: Date.UTC(2026, 4, 3, 12), ext: 'txt' },
    { id: 'e', nom: 'Texte.txt', dossier: '/home/léa', date: '2026-06-10', ext: 'txt' },
    { id: 'f', nom: 'Sans dossier.txt', date: 1, ext: 'txt' },
    null,
  ];
  const fr = await accueil({ ohl_recents: recents });
  assert.deepEqual(fr.recents(), [
    ['Rapport.docx', '/home/léa/Documents', 'Aujourd’hui, 09:05'],
    ['Budget.xlsx', '/home/léa', 'Hier'],
    ['Vieux.pptx', '/home/léa', '12 mars 2025'],
    ['Mai.txt', '/home/léa', '3 mai'],
  ]);
  fr.fermer();
  const en = await accueil({ ohl_recents: recents }, { langues: ['en-GB'] });
  assert.deepEqual(en.recents().map((r) => r[2]), ['Today, 09:05 AM', 'Yesterday', 'Mar 12, 2025', 'May 3']);
  en.fermer();
});

test('language: remembered one, then the browser list, else English; never written', async () => {
  const cas = [
    [{ 'zizuze.langue': 'it' }, ['de-DE'], 'ZIZUZE — Offline', 'Riprova'],
    [{ 'zizuze.langue': 'pt' }, ['pt-BR', 'es_ES'], 'ZIZUZE — Sin conexión', 'Reintentar'],
    [{}, ['de'], 'ZIZUZE — Offline', 'Erneut versuchen'],
    [{}, ['ja-JP'], 'ZIZUZE — Offline', 'Try again'],
    [{}, ['fr-CA'], 'ZIZUZE — Hors ligne', 'Réessayer'],
  ];
  for (const [stock, langues, titre, bouton] of cas) {
    const a = await accueil({}, { stockage: stock, langues });
    assert.equal(a.document.title, titre);
    assert.equal(a.document.querySelector('button.reessayer').textContent, bouton);
    a.fermer();
  }
});

test('new documents: blank document of the language, French as fallback, text with no bytes', async () => {
  const modeles = { 'modeles/de/vierge.docx': 'DOCX-DE', 'modeles/fr/vierge.xlsx': 'XLSX-FR' };
  const a = await accueil({ ohl_nouveau: null }, { langues: ['de-AT'], modeles });
  const tuile = (ext) => a.document.querySelector(`.tuile[data-ext="${ext}"]`);
  assert.deepEqual([...a.document.querySelectorAll('.tuile b')].map((b) => b.textContent),
    ['Word', 'Excel', 'PowerPoint', 'Text']);
  tuile('docx').click();
  await vider();
  tuile('xlsx').click();
  await vider();
  tuile('txt').click();
  await vider();
  const nouveaux = a.appels('ohl_nouveau');
  assert.deepEqual(a.lus, ['modeles/de/vierge.docx', 'modeles/de/vierge.xlsx', 'modeles/fr/vierge.xlsx']);
  assert.deepEqual(nouveaux.map((c) => [Buffer.from(c.args).toString(), c.options.headers['x-brenza-nom']]), [
    ['DOCX-DE', 'Dokument.docx'], ['XLSX-FR', 'Arbeitsmappe.xlsx'], ['', 'Text.txt'],
  ]);
  assert.equal(a.erreur(), '');
  // Both blank documents missing: the action fails and says so.
  tuile('pptx').click();
  await vider();
  assert.equal(a.appels('ohl_nouveau').length, 3);
  assert.match(a.erreur(), /^Diese Datei konnte/);
  a.fermer();

  const f = await accueil({ ohl_nouveau: null }, { langues: ['es'], modeles: { 'modeles/es/vierge.pptx': 'P' } });
  f.document.querySelector('.tuile[data-ext="pptx"]').click();
  await vider();
  assert.equal(f.appels('ohl_nouveau')[0].options.headers['x-brenza-nom'], encodeURIComponent('Presentación.pptx'));
  f.fermer();
});

test('actions: error line on failure, recent list reloaded on success and on focus', async () => {
  const a = await accueil({
    ohl_ouvrir_recent: (args) => { if (args.id === 'perdu') throw 'document introuvable'; return null; },
    ohl_ouvrir_fichier: null,
    ohl_recents: [{ id: 'perdu', nom: 'x.docx', dossier: '/', date: MAINTENANT, ext: 'docx' }],
  });
  assert.equal(a.appels('ohl_recents').length, 1);
  a.document.querySelector('.recent').click();
  await vider();
  assert.deepEqual(a.appels('ohl_ouvrir_recent').map((c) => c.args), [{ id: 'perdu' }]);
  assert.match(a.erreur(), /^Ce fichier n’a pas pu être lu/);
  assert.ok(a.journal.some((l) => l.texte.startsWith('[hors-ligne] ouverture impossible')));
  a.document.querySelector('button.ouvrir').click();
  await vider();
  assert.equal(a.erreur(), '');
  assert.equal(a.appels('ohl_recents').length, 2);
  a.window.dispatchEvent(new a.window.Event('focus'));
  await vider();
  assert.equal(a.appels('ohl_recents').length, 3);
  a.fermer();
});

test('navigations pushed by the application are cancelled', async () => {
  const a = await accueil();
  const ev = new a.window.CustomEvent('zizuze:aller', { cancelable: true, detail: 'https://exemple.test/' });
  assert.equal(a.window.dispatchEvent(ev), false);
  a.fermer();
});

test('without the bridge: empty recent list, buttons do nothing, retries fail quietly', async () => {
  const a = await accueil({}, { pont: null });
  assert.equal(a.document.querySelector('.vide').textContent,
    'Les documents que tu ouvres sur cet ordinateur apparaîtront ici.');
  a.document.querySelector('button.ouvrir').click();
  a.document.querySelector('.tuile').click();
  await avancer(a.horloge, 60000);
  assert.equal(a.erreur(), '');
  assert.deepEqual(a.lus, []);
  assert.deepEqual(a.journal, []);
  a.fermer();
});
