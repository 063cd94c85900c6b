import { test } from 'node:test';
import assert from 'node:assert/strict';
import { ouvrirPage, pontFactice, touche, avancer, vider } from './outils.mjs';

const ECRANS = [
  { id: 'e1', genre: 'ecran', numero: 1, principal: true, largeur: 1920, hauteur: 1080 },
  { id: 'e2', genre: 'ecran', numero: 2, largeur: 2560, hauteur: 1440, ici: true },
];
const FENETRE = { id: 'f1', genre: 'fenetre', nom: 'Tableur', vignette: '/9j/4AAQ' };

// partage_sources answers from a list that the test may change between ticks.
async function picker(options, listes, o = {}) {
  let n = 0;
  const pont = pontFactice({
    partage_sources: () => {
      const l = listes[Math.min(n++, listes.length - 1)];
      if (l instanceof Error) throw l.message;
      if (l === 'attente') return new Promise(() => {});
      return { options, sources: l };
    },
    partage_repondre: null,
  });
  const page = await ouvrirPage('partage.html', { pont, ...o });
  const d = page.document;
  return {
    ...page, pont,
    principal: () => d.querySelector('button.principal'),
    carte: (id) => d.querySelector(`[data-id="${id}"]`),
    reponses: () => pont.appels.filter((a) => a.nom === 'partage_repondre').map((a) => a.args.choix),
    sondages: () => pont.appels.filter((a) => a.nom === 'partage_sources').length,
  };
}

test('full picker preselects the source marked here and shares it with its options', async () => {
  const p = await picker({ langue: 'fr', pour: 'Léa', sonPossible: true, indice: 'motion' }, [[...ECRANS, FENETRE]]);
  const d = p.document;
  assert.equal(d.querySelector('h1').textContent, 'Que veux-tu montrer à Léa ?');
  assert.equal(p.carte('e2').classList.contains('choisie'), true);
  assert.equal(p.principal().textContent, "Partager l'écran 2");
  assert.equal(p.principal().disabled, false);
  assert.equal(d.activeElement.classList.contains('annuler'), true);
  assert.equal(p.carte('e1').querySelector('.nom').textContent, 'Écran 1 · principal');
  assert.equal(p.carte('e2').querySelector('.taille').textContent, '2560 × 1440');
  assert.equal(p.carte('f1').querySelector('img').getAttribute('src'), 'data:image/jpeg;base64,/9j/4AAQ');
  assert.equal(d.querySelector('.indice .fluide').getAttribute('aria-pressed'), 'true');
  // A window is picked: the button says so.
  p.carte('f1').click();
  assert.equal(p.principal().textContent, 'Partager cette fenêtre');
  d.querySelector('.indice .net').click();
  await avancer(p.horloge, 800);
  p.principal().click();
  await vider();
  assert.deepEqual(p.reponses(), [{ id: 'f1', son: true, indice: 'detail' }]);
  p.fermer();
});

test('without a source marked here the first is selected; unknown language gives French', async () => {
  const p = await picker({ langue: 'pt' }, [[FENETRE, ...ECRANS.map((e) => ({ ...e, ici: false }))]]);
  assert.equal(p.carte('f1').classList.contains('choisie'), true);
  assert.equal(p.document.querySelector('h1').textContent, 'Que veux-tu montrer ?');
  assert.equal(p.document.documentElement.lang, 'fr');
  p.fermer();
});

test('refresh every 2.5 s replaces the list, drops a vanished selection, never overlaps', async () => {
  const p = await picker({ langue: 'en', sonPossible: true }, [
    [...ECRANS, FENETRE], [...ECRANS, FENETRE], [...ECRANS], 'attente', [...ECRANS],
  ]);
  p.carte('f1').click();
  assert.equal(p.principal().textContent, 'Share this window');
  await avancer(p.horloge, 2500);
  assert.equal(p.sondages(), 2);
  assert.ok(p.carte('f1').classList.contains('choisie'));
  await avancer(p.horloge, 2500);
  assert.equal(p.sondages(), 3);
  assert.equal(p.carte('f1'), null);
  assert.equal(p.principal().disabled, true);
  assert.equal(p.document.querySelector('.fenetres .vide').textContent, 'No window to share.');
  // The fourth call never answers: no further call while it is pending.
  await avancer(p.horloge, 2500 * 4);
  assert.equal(p.sondages(), 4);
  p.principal().click();
  await vider();
  assert.deepEqual(p.reponses(), []);
  p.fermer();
});

test('sound impossible: switch off and disabled, answer without sound', async () => {
  const p = await picker({ langue: 'fr', son: true, sonPossible: false }, [ECRANS]);
  const son = p.document.querySelector('label.son input');
  assert.equal(son.checked, false);
  assert.equal(son.disabled, true);
  const etiquette = p.document.querySelector('label.son');
  assert.equal(etiquette.textContent, 'Son du PC : Windows 10 (2004) ou plus récent');
  assert.equal(etiquette.title, 'Son du PC : Windows 10 (2004) ou plus récent');
  await avancer(p.horloge, 700);
  p.principal().click();
  await vider();
  assert.deepEqual(p.reponses(), [{ id: 'e2', son: false, indice: 'detail' }]);
  p.fermer();
});

test('keys are swallowed for 700 ms, except Escape', async () => {
  const p = await picker({ langue: 'fr' }, [ECRANS]);
  const carte = p.carte('e1');
  carte.focus();
  await avancer(p.horloge, 300);
  const bas = touche(p.window, carte, 'keydown', 'Enter');
  const haut = touche(p.window, carte, 'keyup', 'Enter');
  await vider();
  assert.equal(bas.defaultPrevented && haut.defaultPrevented, true);
  assert.deepEqual(p.reponses(), []);
  assert.ok(p.carte('e2').classList.contains('choisie'));
  await avancer(p.horloge, 400);
  touche(p.window, p.carte('e1'), 'keydown', 'Enter');
  await vider();
  assert.deepEqual(p.reponses(), [{ id: 'e1', son: false, indice: 'detail' }]);
  p.fermer();

  const q = await picker({ langue: 'fr' }, [ECRANS]);
  await avancer(q.horloge, 300);
  touche(q.window, q.document.body, 'keydown', 'Escape');
  await vider();
  assert.deepEqual(q.reponses(), [null]);
  q.fermer();
});

test('the page answers once: a second double click sends nothing, refreshes stop', async () => {
  const p = await picker({ langue: 'fr' }, [[...ECRANS, FENETRE]]);
  const dbl = (c) => c.dispatchEvent(new p.window.MouseEvent('dblclick', { bubbles: true }));
  dbl(p.carte('f1'));
  dbl(p.carte('e1'));
  touche(p.window, p.document.body, 'keydown', 'Escape');
  await avancer(p.horloge, 10000);
  assert.deepEqual(p.reponses(), [{ id: 'f1', son: false, indice: 'detail' }]);
  assert.equal(p.sondages(), 1);
  p.fermer();
});

test('names holding markup are shown as text', async () => {
  const nom = '<b onclick="x()">Mail</b> & co';
  const p = await picker({ langue: 'fr', pour: '<i>Zoé</i>' }, [[{ id: 'f', genre: 'fenetre', nom }]]);
  const n = p.carte('f').querySelector('.nom');
  assert.equal(n.textContent, nom);
  assert.equal(n.children.length, 0);
  assert.equal(p.document.querySelector('h1').textContent, 'Que veux-tu montrer à <i>Zoé</i> ?');
  assert.equal(p.document.querySelector('h1').children.length, 0);
  p.fermer();
});

test('short list: nothing selected, a click confirms, losing the focus cancels', async () => {
  const p = await picker({ langue: 'de', mode: 'court', sonPossible: true, son: false }, [[...ECRANS, FENETRE]]);
  assert.equal(p.document.querySelector('.choisie'), null);
  assert.equal(p.principal(), null);
  assert.ok(p.document.activeElement.classList.contains('annuler'));
  assert.equal(p.carte('e1').querySelector('.nom').textContent, 'Bildschirm 1 · Haupt');
  await avancer(p.horloge, 700);
  p.carte('f1').click();
  await vider();
  assert.deepEqual(p.reponses(), [{ id: 'f1', son: false, indice: 'detail' }]);
  p.fermer();

  const q = await picker({ langue: 'de', mode: 'court' }, [ECRANS]);
  let focus = true;
  q.document.hasFocus = () => focus;
  // A blur that comes back at once (focus moving inside) does not cancel.
  q.window.dispatchEvent(new q.window.Event('blur'));
  await avancer(q.horloge, 200);
  assert.deepEqual(q.reponses(), []);
  focus = false;
  q.window.dispatchEvent(new q.window.Event('blur'));
  await avancer(q.horloge, 149);
  assert.deepEqual(q.reponses(), []);
  await avancer(q.horloge, 1);
  assert.deepEqual(q.reponses(), [null]);
  q.fermer();
});

test('a failed listing is logged and retried; without a bridge nothing shows', async () => {
  const p = await picker({ langue: 'fr' }, [new Error('aucun choix en attente'), ECRANS]);
  assert.equal(p.document.getElementById('panneau').children.length, 0);
  assert.ok(p.journal.some((l) => l.texte.startsWith('partage_sources') && l.texte.includes('aucun choix')));
  await avancer(p.horloge, 2500);
  assert.ok(p.carte('e2'));
  p.fermer();

  const s = await ouvrirPage('partage.html', { pont: null });
  await avancer(s.horloge, 3000);
  touche(s.window, s.document.body, 'keydown', 'Escape');
  assert.equal(s.document.getElementById('panneau').children.length, 0);
  assert.deepEqual(s.journal.filter((l) => l.niveau !== 'jsdom'), []);
  s.fermer();
});
