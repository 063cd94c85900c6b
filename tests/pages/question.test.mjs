import { test } from 'node:test';
import assert from 'node:assert/strict';
import { ouvrirPage, pontFactice, touche, vider } from './outils.mjs';

async function question(contenu, o = {}) {
  const pont = o.pont === undefined ? pontFactice({
    question_contenu: contenu,
    question_repondre: null,
  }) : o.pont;
  const page = await ouvrirPage('question.html', { ...o, pont });
  const d = page.document;
  const lignes = [...d.querySelectorAll('#liste li')].map((li) => ({
    icone: li.querySelector('img').getAttribute('src'),
    nom: li.querySelector('.nom').textContent,
    etat: li.querySelector('.etat').textContent,
    alerte: li.querySelector('.etat').classList.contains('alerte'),
  }));
  const boutons = [...d.querySelectorAll('#boutons button')].map((b) => b.dataset.choix);
  return { ...page, pont, lignes, boutons, texte: d.getElementById('texte'),
    titre: d.getElementById('titre').textContent };
}

test('quit mode names what is open and offers three choices, the main one focused', async () => {
  const q = await question({
    langue: 'fr',
    documents: [
      { nom: 'Rapport.docx', genre: 'office', extension: 'docx', position: { page: 2, total: 9 } },
      { nom: 'Budget.xlsx', genre: 'office', extension: 'xlsx', position: { cellule: 'C7' } },
      { nom: 'Idées', genre: 'note' },
    ],
  });
  assert.equal(q.titre, 'Quitter ZIZUZE');
  assert.ok(q.texte.textContent.endsWith(' Ces documents et notes à part sont ouverts :'));
  assert.ok(q.texte.textContent.startsWith('La messagerie va se fermer'));
  assert.deepEqual(q.boutons, ['annuler', 'fermer', 'garder']);
  assert.equal(q.document.activeElement.dataset.choix, 'garder');
  assert.equal(q.document.getElementById('boite').hidden, false);
  assert.deepEqual(q.lignes.map((l) => l.etat), ['page 2 sur 9', 'cellule C7', 'note à part']);
  assert.equal(q.lignes[2].icone, 'question/zizuze.png');
  q.fermer();
});

test('the sentence of what is open follows the mix of items', async () => {
  const doc = { nom: 'a.pdf', genre: 'pdf', extension: 'pdf' };
  const note = { nom: 'n', genre: 'note' };
  const musique = { nom: 'Chanson', genre: 'musique', extension: 'mp3' };
  const cas = [
    [[doc], 'Ce document est ouvert :'],
    [[doc, doc], 'Ces documents sont ouverts :'],
    [[note], 'Cette note à part est ouverte :'],
    [[note, note], 'Ces notes à part sont ouvertes :'],
    [[musique], 'Le lecteur de musique est ouvert :'],
    [[musique, note], 'Ces fenêtres sont ouvertes :'],
    [[doc, musique], 'Ces fenêtres sont ouvertes :'],
  ];
  for (const [documents, attendu] of cas) {
    const q = await question({ langue: 'fr', documents });
    assert.ok(q.texte.textContent.endsWith(' ' + attendu), `${attendu} ← ${q.texte.textContent}`);
    q.fermer();
  }
});

test('item states in quit and update modes', async () => {
  const items = [
    { nom: 'pdf', genre: 'pdf', extension: 'pdf', modifie: true, rouvrable: true },
    { nom: 'pdf-seul', genre: 'pdf', extension: 'pdf', modifie: true, rouvrable: false },
    { nom: 'image', genre: 'image', extension: 'png', modifie: true, rouvrable: true },
    { nom: 'musique', genre: 'musique', position: { temps: 1234, lecture: 1 } },
    { nom: 'musique-pause', genre: 'musique', position: { temps: -5 } },
    { nom: 'musique-sans-temps', genre: 'musique', position: { lecture: 1 } },
    { nom: 'diapo', genre: 'office', extension: 'pptx', rouvrable: true, position: { diapo: 4, total: 12 } },
    { nom: 'diapo-seule', genre: 'office', extension: 'pptx', rouvrable: true, position: { diapo: 4, page: 8 } },
    { nom: 'page', genre: 'pdf', extension: 'pdf', rouvrable: true, position: { page: 3 } },
    { nom: 'ligne', genre: 'texte', extension: 'txt', rouvrable: true, position: { ligne: 40 } },
    { nom: 'video', genre: 'video', extension: 'mp4', rouvrable: true, position: { temps: 905 } },
    { nom: 'rien', genre: 'pdf', extension: 'pdf', rouvrable: true },
    { nom: 'non-rouvrable', genre: 'pdf', extension: 'pdf', position: { page: 1 } },
  ];
  const attendus = {
    quitter: [
      ['● pas enregistré', true], ['● pas enregistré', true], ['● pas enregistré', true],
      ['en lecture · 2:03', false], ['en pause · 0:00', false], ['en lecture', false],
      ['diapositive 4 sur 12', false], ['diapositive 4', false], ['page 3', false],
      ['ligne 40', false], ['1:30', false], ['', false], ['page 1', false],
    ],
    maj: [
      ['modifications gardées en brouillon', true], ['à rouvrir depuis ZIZUZE', false],
      ['● pas enregistré', true],
      ['en lecture · 2:03', false], ['en pause · 0:00', false], ['en lecture', false],
      ['diapositive 4 sur 12', false], ['diapositive 4', false], ['page 3', false],
      ['ligne 40', false], ['1:30', false], ['', false], ['à rouvrir depuis ZIZUZE', false],
    ],
  };
  for (const mode of ['quitter', 'maj']) {
    const q = await question({ mode, langue: 'fr', documents: items });
    assert.deepEqual(q.lignes.map((l) => [l.etat, l.alerte]), attendus[mode], mode);
    q.fermer();
  }
});

test('icons: like extensions, then the kind, then pdf', async () => {
  const q = await question({
    langue: 'en',
    documents: [
      { nom: 'a', genre: 'image', extension: 'HEIC' },
      { nom: 'b', genre: 'image', extension: 'gif' },
      { nom: 'c', genre: 'office', extension: 'odt' },
      { nom: 'd', genre: 'autre', extension: 'xyz' },
      { nom: 'e', genre: 'video', extension: 'mkv' },
      { nom: 'f', genre: 'archive', extension: '7z' },
      { nom: 'g', genre: 'texte', extension: 'markdown' },
      { nom: 'h', genre: 'musique' },
    ],
  });
  assert.deepEqual(q.lignes.map((l) => l.icone.replace(/^question\/|\.png$/g, '')),
    ['jpg', 'png', 'docx', 'pdf', 'mp4', '7z', 'md', 'mp3']);
  q.fermer();
});

test('the five languages, and English for a language without texts', async () => {
  const cas = [
    ['fr', 'Quitter ZIZUZE', 'Annuler', 'fr'],
    ['en', 'Quit ZIZUZE', 'Cancel', 'en'],
    ['es', 'Salir de ZIZUZE', 'Cancelar', 'es'],
    ['it', 'Esci da ZIZUZE', 'Annulla', 'it'],
    ['de', 'ZIZUZE beenden', 'Abbrechen', 'de'],
    ['pt', 'Quit ZIZUZE', 'Cancel', 'en'],
  ];
  for (const [langue, titre, annuler, lang] of cas) {
    const q = await question({ langue, documents: [] });
    assert.equal(q.titre, titre);
    assert.equal(q.document.querySelector('[data-choix="annuler"]').textContent, annuler);
    assert.equal(q.document.documentElement.lang, lang);
    q.fermer();
  }
});

test('update mode: bold restart text, no remember box, and the content mode wins', async () => {
  // Address says quit, content says update.
  const q = await question({ mode: 'maj', langue: 'de', sombre: false, documents: [] });
  assert.equal(q.titre, 'Zum Aktualisieren neu starten?');
  assert.equal(q.texte.querySelector('b').textContent, 'öffnen sich dann von selbst wieder');
  assert.equal(q.document.getElementById('boite').hidden, true);
  assert.deepEqual(q.boutons, ['plus-tard', 'redemarrer']);
  assert.equal(q.document.activeElement.dataset.choix, 'redemarrer');
  assert.ok(q.document.documentElement.classList.contains('clair'));
  q.fermer();

  const r = await question({ langue: 'en', documents: [] }, { requete: '?q=maj' });
  assert.equal(r.titre, 'Restart to update?');
  r.fermer();
});

test('names with markup are shown as text, whole in the tooltip', async () => {
  const nom = '<img src=x onerror="alert(1)">très long nom.pdf';
  const q = await question({ langue: 'fr', documents: [{ nom, genre: 'pdf', extension: 'pdf' }] });
  const span = q.document.querySelector('#liste .nom');
  assert.equal(span.textContent, nom);
  assert.equal(span.title, nom);
  assert.equal(span.children.length, 0);
  q.fermer();
});

test('Escape answers like the left button, with the box as it stands', async () => {
  const q = await question({ langue: 'fr', documents: [] });
  q.document.getElementById('retenir').checked = true;
  const ev = touche(q.window, q.document.body, 'keydown', 'Escape');
  assert.equal(ev.defaultPrevented, true);
  q.document.querySelector('[data-choix="annuler"]').click();
  q.document.querySelector('[data-choix="garder"]').click();
  await vider();
  const reponses = q.pont.appels.filter((a) => a.nom === 'question_repondre').map((a) => a.args);
  assert.deepEqual(reponses, [
    { choix: 'annuler', retenir: true },
    { choix: 'annuler', retenir: true },
    { choix: 'garder', retenir: true },
  ]);
  q.fermer();

  const m = await question({ mode: 'maj', langue: 'fr', documents: [] });
  m.document.getElementById('retenir').checked = true;
  touche(m.window, m.document.body, 'keydown', 'Escape');
  await vider();
  assert.deepEqual(m.pont.appels.at(-1).args, { choix: 'plus-tard', retenir: false });
  m.fermer();
});

test('unreadable content: empty question in the browser language and the address mode', async () => {
  const pont = pontFactice({
    question_contenu: () => { throw 'panne'; },
    question_repondre: () => { throw 'refusé'; },
  });
  const q = await question(null, { pont, requete: '?q=maj', langues: ['it-IT'] });
  assert.equal(q.titre, 'Riavviare per aggiornare?');
  assert.equal(q.lignes.length, 0);
  assert.ok(q.journal.some((l) => l.texte.startsWith('[question] contenu illisible') && l.texte.includes('panne')));
  q.document.querySelector('[data-choix="redemarrer"]').click();
  await vider();
  assert.ok(q.journal.some((l) => l.texte.startsWith('[question] réponse impossible')));
  q.fermer();

  // Outside the application: every call fails with "pelto absente".
  const s = await question(null, { pont: null, langues: [''] });
  assert.equal(s.titre, 'Quitter ZIZUZE');
  assert.ok(s.journal.some((l) => l.texte.includes('pelto absente')));
  s.fermer();
});
