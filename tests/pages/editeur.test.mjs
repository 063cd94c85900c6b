import { test } from 'node:test';
import assert from 'node:assert/strict';
import { ouvrirPage, pontFactice, avancer, vider, touche, construireEditeur } from './outils.mjs';
import { fichierPc, png } from './office_outils.mjs';

function stockage(valeurs = {}) {
  return {
    valeurs,
    getItem: (k) => (k in valeurs ? valeurs[k] : null),
    setItem: (k, v) => { valeurs[k] = String(v); },
    removeItem: (k) => { delete valeurs[k]; },
  };
}

async function editeur(reponses = {}, o = {}) {
  const pont = o.pont === null ? null : pontFactice({
    office_prendre_fichier_pc: fichierPc('notes.txt', 'un\ndeux\ntrois\n'),
    ohl_site_joignable: false,
    office_enregistrer_fichier_pc: null,
    office_fermer: null,
    ...reponses,
  });
  const local = o.stockage || stockage();
  const page = await ouvrirPage('hors-ligne/editeur.html', {
    racine: await construireEditeur(), pont, requete: o.requete || '', langues: o.langues || ['fr-FR'],
    avant(w) {
      Object.defineProperty(w, 'localStorage', { value: local, configurable: true });
      if (o.messagerie) w.__zizuzeMessagerie = o.messagerie;
      // jsdom refuses history changes on file: addresses; record them instead.
      w.history.replaceState = (etat, titre, adresse) => { w.__adresseRemplacee = String(adresse); };
    },
  });
  const d = page.document;
  const zone = d.querySelector('textarea');
  return {
    ...page, pont, local, zone,
    appels: (nom) => pont.appels.filter((a) => a.nom === nom),
    statut: () => d.querySelector('.statut')?.textContent,
    avis: () => d.querySelector('.avis'),
    taper(texte) {
      zone.value = texte;
      zone.dispatchEvent(new page.window.Event('input', { bubbles: true }));
    },
  };
}

const octets = (appel) => Buffer.from(appel.args);

test('"pos" parsing: known keys, whole numbers of 9 digits, cells without a leading zero', async () => {
  const e = await editeur();
  const { lirePos, positionPropre } = e.window.OeContrat;
  const cas = [
    ['page:3,zoom:120,cellule:B12,ligne:x', { page: 3, zoom: 120, cellule: 'B12' }],
    ['cellule:B012', {}],
    ['cellule:b12,cellule:ABCD1,cellule:A12345678,cellule:XFD1048576', { cellule: 'XFD1048576' }],
    ['defil:-40,temps:123456789,total:1234567890,lecture:1', { defil: -40, temps: 123456789, lecture: 1 }],
    ['page:1.5,diapo:,:4,inconnu:3,feuille:2,colonne:07', { feuille: 2, colonne: 7 }],
    [Array.from({ length: 13 }, (_, i) => `${['page', 'total', 'zoom', 'defil', 'ligne', 'colonne', 'feuille', 'diapo', 'temps', 'lecture', 'page', 'page', 'ligne'][i]}:${i}`).join(','),
      { page: 11, total: 1, zoom: 2, defil: 3, ligne: 4, colonne: 5, feuille: 6, diapo: 7, temps: 8, lecture: 9 }],
    ['', {}],
  ];
  for (const [texte, attendu] of cas) {
    assert.deepEqual({ ...lirePos(texte) }, attendu, texte);
  }
  assert.deepEqual({ ...positionPropre({ page: 2.6, zoom: 1e9, defil: -999999999.4, cellule: 'A0', x: 1 }) },
    { page: 3, defil: -999999999 });
  assert.equal(positionPropre({ zoom: NaN }), null);
  e.fermer();
});

test('the office answer: name and bytes; a truncated answer fails plainly', async () => {
  const e = await editeur({ office_prendre_fichier_pc: fichierPc('Résumé.txt', 'bonjour') });
  assert.equal(e.document.querySelector('.nom').textContent, 'Résumé.txt');
  assert.equal(e.zone.value, 'bonjour');
  e.fermer();

  const tronquees = [
    Buffer.concat([Buffer.from([10, 0, 0, 0]), Buffer.from('12345678')]),
    Buffer.from([1, 0]),
  ];
  for (const b of tronquees) {
    const f = await editeur({ office_prendre_fichier_pc: b.buffer.slice(b.byteOffset, b.byteOffset + b.length) });
    assert.ok(f.document.getElementById('racine').classList.contains('echec'));
    assert.equal(f.document.querySelector('textarea'), null);
    assert.equal(f.document.querySelector('.detail').textContent, 'réponse de la pelto tronquée');
    assert.ok(f.journal.some((l) => l.texte === '[office-pc] fichier du PC illisible réponse de la pelto tronquée'));
    f.fermer();
  }
});

test('reachability watch: 10/15/30 s after failures, 30 s after success, notice once per return', async () => {
  const reponses = [false, false, true, true, 'panne', true];
  let i = 0;
  const e = await editeur({
    ohl_site_joignable: () => { const r = reponses[i++]; if (r === 'panne') throw 'sonde en panne'; return r; },
    ohl_ouvrir_zizuze: () => { throw 'site muet'; },
  });
  assert.equal(e.window.__oeCopieLocale, true);
  const n = () => e.appels('ohl_site_joignable').length;
  assert.equal(n(), 1);
  assert.equal(e.avis().hidden, true);
  await avancer(e.horloge, 10000);
  assert.equal(n(), 2);
  await avancer(e.horloge, 14999);
  assert.equal(n(), 2);
  await avancer(e.horloge, 1);
  assert.equal(n(), 3);
  assert.equal(e.avis().hidden, false);
  assert.equal(e.avis().querySelector('b').textContent, 'Connexion revenue');
  assert.equal(e.document.querySelector('.reseau').textContent, 'En ligne');
  e.avis().querySelector('.plus-tard').click();
  assert.equal(e.avis().hidden, true);
  await avancer(e.horloge, 30000);
  assert.equal(n(), 4);
  assert.equal(e.avis().hidden, true, 'a second true answer does not show it again');
  await avancer(e.horloge, 30000);
  assert.equal(n(), 5);
  assert.ok(e.journal.some((l) => l.texte.startsWith('[office] sonde de la connexion impossible')));
  assert.equal(e.document.querySelector('.reseau').textContent, 'Hors ligne');
  await avancer(e.horloge, 10000);
  assert.equal(n(), 6);
  assert.equal(e.avis().hidden, false);
  e.avis().querySelector('.ouvrir-zizuze').click();
  await vider();
  assert.equal(e.avis().hidden, true);
  assert.equal(e.appels('ohl_ouvrir_zizuze').length, 1);
  assert.ok(e.journal.some((l) => l.texte.startsWith('[office] « Ouvrir ZIZUZE » impossible')));
  e.fermer();
});

test('reachability watch: "online" asks at once, "offline" drops the state without asking', async () => {
  let joignable = false;
  const e = await editeur({ ohl_site_joignable: () => joignable });
  await avancer(e.horloge, 3000);
  joignable = true;
  e.window.dispatchEvent(new e.window.Event('online'));
  await vider();
  assert.equal(e.appels('ohl_site_joignable').length, 2);
  assert.equal(e.avis().hidden, false);
  e.window.dispatchEvent(new e.window.Event('offline'));
  assert.equal(e.avis().hidden, true);
  assert.equal(e.appels('ohl_site_joignable').length, 2);
  // The wait after the success is 30 s, counted from the "online" answer.
  await avancer(e.horloge, 29999);
  assert.equal(e.appels('ohl_site_joignable').length, 2);
  await avancer(e.horloge, 1);
  assert.equal(e.appels('ohl_site_joignable').length, 3);
  assert.equal(e.avis().hidden, false, 'true again after the offline event: shown again');
  e.fermer();
});

test('saving keeps encoding, mark and line endings; Ctrl+S saves at once; autosave after 30 s', async () => {
  const original = Buffer.concat([Buffer.from([0xEF, 0xBB, 0xBF]), Buffer.from('été\r\nhiver\r\n')]);
  const e = await editeur({ office_prendre_fichier_pc: fichierPc('saisons.txt', original) });
  assert.equal(e.zone.value, 'été\nhiver\n');
  e.taper('été\nhiver\nprintemps\n');
  assert.equal(e.statut(), 'Modifications non enregistrées');
  e.zone.dispatchEvent(new e.window.KeyboardEvent('keydown', { key: 's', ctrlKey: true, bubbles: true, cancelable: true }));
  await vider();
  const ecrits = e.appels('office_enregistrer_fichier_pc');
  assert.equal(ecrits.length, 1);
  assert.deepEqual(octets(ecrits[0]), Buffer.concat([Buffer.from([0xEF, 0xBB, 0xBF]), Buffer.from('été\r\nhiver\r\nprintemps\r\n')]));
  assert.equal(e.statut(), 'Enregistré');

  // Each change restarts the 30 s timer.
  e.taper('a');
  await avancer(e.horloge, 20000);
  e.taper('ab');
  await avancer(e.horloge, 29999);
  assert.equal(e.appels('office_enregistrer_fichier_pc').length, 1);
  await avancer(e.horloge, 1);
  assert.equal(e.appels('office_enregistrer_fichier_pc').length, 2);
  assert.equal(octets(e.appels('office_enregistrer_fichier_pc')[1]).toString(), '\uFEFFab');

  // Manual mode: no automatic save.
  e.local.valeurs['zizuze.office.enregistrement'] = JSON.stringify({ mode: 'manuel' });
  e.taper('abc');
  await avancer(e.horloge, 60000);
  assert.equal(e.appels('office_enregistrer_fichier_pc').length, 2);
  e.fermer();
});

test('Windows-1252 files stay in their code page unless a character does not fit', async () => {
  const e = await editeur({ office_prendre_fichier_pc: fichierPc('vieux.txt', Buffer.from([0x63, 0x61, 0x66, 0xE9, 0x20, 0x80])) });
  assert.equal(e.zone.value, 'café €');
  e.taper('café € œ');
  e.zone.dispatchEvent(new e.window.KeyboardEvent('keydown', { key: 's', ctrlKey: true, bubbles: true }));
  await vider();
  assert.deepEqual([...octets(e.appels('office_enregistrer_fichier_pc')[0])], [0x63, 0x61, 0x66, 0xE9, 0x20, 0x80, 0x20, 0x9C]);
  e.taper('café ☃');
  e.zone.dispatchEvent(new e.window.KeyboardEvent('keydown', { key: 's', ctrlKey: true, bubbles: true }));
  await vider();
  assert.equal(octets(e.appels('office_enregistrer_fichier_pc')[1]).toString('utf8'), '\uFEFFcafé ☃');
  e.fermer();
});

test('provisional attachment: save as, no autosave, then a normal document without "tmp"', async () => {
  let reponse = null;
  const e = await editeur({ office_enregistrer_sous_pc: () => reponse }, { requete: '?tmp=pj&pos=ligne:2' });
  assert.equal(e.statut(), 'Pièce jointe · pas encore enregistrée sur ton PC');
  assert.equal(e.zone.selectionStart, 3);
  e.taper('x');
  await avancer(e.horloge, 60000);
  assert.equal(e.appels('office_enregistrer_sous_pc').length, 0);
  e.zone.dispatchEvent(new e.window.KeyboardEvent('keydown', { key: 's', metaKey: true, bubbles: true }));
  await vider();
  const sous = e.appels('office_enregistrer_sous_pc');
  assert.equal(sous.length, 1);
  assert.equal(sous[0].options.headers['x-brenza-nom'], 'notes.txt');
  // Cancelled: still provisional.
  assert.equal(e.statut(), 'Pièce jointe · pas encore enregistrée sur ton PC');
  reponse = 'Mes notes.txt';
  e.zone.dispatchEvent(new e.window.KeyboardEvent('keydown', { key: 's', ctrlKey: true, bubbles: true }));
  await vider();
  assert.equal(new URL(e.window.__adresseRemplacee).search, '?pos=ligne%3A2');
  assert.equal(e.document.querySelector('.nom').textContent, 'Mes notes.txt');
  e.taper('xy');
  e.zone.dispatchEvent(new e.window.KeyboardEvent('keydown', { key: 's', ctrlKey: true, bubbles: true }));
  await vider();
  assert.equal(e.appels('office_enregistrer_fichier_pc').length, 1);
  e.fermer();
});

test('write failures are shown; "octets bruts" asks for an update', async () => {
  const cas = [
    ['contenu attendu en octets bruts', 'Mets à jour l’application ZIZUZE pour enregistrer ce fichier sur ton ordinateur.'],
    ['taille refusée', 'Enregistrement impossible : taille refusée'],
  ];
  for (const [erreur, attendu] of cas) {
    const e = await editeur({ office_enregistrer_fichier_pc: () => { throw erreur; } });
    e.taper('z');
    e.zone.dispatchEvent(new e.window.KeyboardEvent('keydown', { key: 's', ctrlKey: true, bubbles: true }));
    await vider();
    assert.equal(e.statut(), attendu);
    e.fermer();
  }
});

test('copies: recent applications use the save panel, older ones the local documents', async () => {
  for (const [version, attendu] of [['1.1.81', 'enregistrer_fichier_sous'], ['1.1.2', 'enregistrer_document_local'], ['1.10', 'enregistrer_fichier_sous']]) {
    const e = await editeur({ version_pelto: version, enregistrer_fichier_sous: 'copie.txt', enregistrer_document_local: 'copie.txt' });
    e.document.querySelector('button.copie').click();
    await vider();
    const noms = e.pont.noms().filter((n) => n.startsWith('enregistrer_'));
    assert.deepEqual(noms, [attendu], version);
    assert.equal(e.appels(attendu)[0].options.headers['x-brenza-nom'], 'notes.txt');
    assert.equal(e.statut(), 'Copie enregistrée : copie.txt');
    e.fermer();
  }
  const { versionAuMoins } = (await editeur()).window.OeContrat;
  assert.deepEqual(['1.1.3', '1.1.2', 'v1.2.0-beta', '2', '1.1'].map((v) => versionAuMoins(v, '1.1.3')), [true, false, true, true, false]);
});

test('printing: a PDF titled by the rule; an old application is named as such', async () => {
  const e = await editeur({
    office_prendre_fichier_pc: fichierPc('Rapport: final.txt', 'Ligne (1)\nLigne 2'),
    imprimer_pdf: null,
  });
  e.window.dispatchEvent(new e.window.Event('zizuze:imprimer'));
  await vider();
  const appel = e.appels('imprimer_pdf')[0];
  assert.equal(appel.options.headers['x-brenza-nom'], encodeURIComponent('Rapport_ final.pdf'));
  const pdf = octets(appel).toString('latin1');
  assert.ok(pdf.startsWith('%PDF-1.4'));
  assert.ok(pdf.includes('(Ligne \\(1\\)) Tj'));
  assert.ok(pdf.trimEnd().endsWith('%%EOF'));
  const { titreImpression } = e.window.OeContrat;
  assert.deepEqual(['Rapport: final.docx', 'a/b\\c*?"<>|.pdf', '.docx', 'archive.tar.gz', 'sans extension', 'x.longextension'].map(titreImpression),
    ['Rapport_ final.pdf', 'a_b_c______.pdf', 'Document.pdf', 'archive.tar.pdf', 'sans extension.pdf', 'x.longextension.pdf']);
  e.fermer();

  const v = await editeur({ imprimer_pdf: () => { throw 'command imprimer_pdf not found'; } });
  v.zone.dispatchEvent(new v.window.KeyboardEvent('keydown', { key: 'p', ctrlKey: true, bubbles: true }));
  await vider();
  assert.equal(v.statut(), 'Mets à jour l’application ZIZUZE pour imprimer.');
  v.fermer();
});

test('position reports: debounced 800 ms, only when changed, given up after a refusal', async () => {
  let refuser = false;
  const e = await editeur({ document_position: () => { if (refuser) throw 'réservé aux fenêtres de documents'; return null; } });
  e.taper('un\ndeux');
  e.zone.setSelectionRange(5, 5);
  e.zone.dispatchEvent(new e.window.Event('keyup'));
  await avancer(e.horloge, 799);
  assert.equal(e.appels('document_position').length, 0);
  await avancer(e.horloge, 1);
  assert.deepEqual(e.appels('document_position').map((a) => a.args), [{ position: { zoom: 100, defil: 0, ligne: 2, colonne: 3 }, modifie: true }]);
  e.zone.dispatchEvent(new e.window.Event('keyup'));
  await avancer(e.horloge, 800);
  assert.equal(e.appels('document_position').length, 1, 'unchanged: not sent');
  refuser = true;
  e.zone.setSelectionRange(0, 0);
  e.zone.dispatchEvent(new e.window.Event('keyup'));
  await avancer(e.horloge, 800);
  e.zone.setSelectionRange(2, 2);
  e.zone.dispatchEvent(new e.window.Event('keyup'));
  await avancer(e.horloge, 800);
  assert.equal(e.appels('document_position').length, 2);
  e.fermer();
});

// The application's draft store as the bridge sees it: bytes kept per file, read back after
// their 8-byte time (and, asked for, the byte that says the file changed since: `change`);
// `plein` makes writes fail as on a full disk; the answers to a changed file are recorded.
function reserve() {
  const r = {
    octets: null, plein: false, change: false, choix: [],
    commandes: {
      office_brouillon_ecrire: (args, options) => {
        const choix = options && options.headers && options.headers['x-zizuze-brouillon'];
        if (choix) {
          r.choix.push([choix, Buffer.from(args).toString()]);
          r.change = false;
          if (choix === 'les_deux') { r.octets = null; return { copie: 'notes (mes modifications).txt' }; }
          return null;
        }
        if (r.plein) throw "Aucun espace disponible sur le périphérique";
        r.octets = Buffer.from(args);
        return null;
      },
      office_brouillon_lire: (args) => {
        const tete = Buffer.alloc(args && args.origine ? 9 : 8);
        if (args && args.origine) tete[8] = r.change ? 1 : 0;
        const b = r.octets ? Buffer.concat([tete, r.octets]) : Buffer.alloc(0);
        return b.buffer.slice(b.byteOffset, b.byteOffset + b.length);
      },
      office_brouillon_effacer: () => { r.octets = null; return null; },
    },
  };
  return r;
}

test('before a restart or a quit: the draft is written by the application, noted, and restored on reopening', async () => {
  const r0 = reserve();
  const e = await editeur({ ...r0.commandes, document_note: () => { throw 'réservé aux fenêtres de documents'; } });
  e.taper('un\ndeux\ntrois\nquatre\n');
  e.window.dispatchEvent(new e.window.CustomEvent('zizuze:document-noter', { detail: { jeton: 'j-42', raison: 'maj' } }));
  await vider();
  const note = e.appels('document_note')[0].args;
  assert.equal(note.jeton, 'j-42');
  assert.equal(note.modifie, true);
  assert.equal(note.brouillon, true);
  assert.equal(r0.octets.toString(), 'un\ndeux\ntrois\nquatre\n');
  assert.ok(e.journal.some((l) => l.texte.startsWith('[office] note du document refusée')));
  e.fermer();

  const r = await editeur(r0.commandes, { requete: '?reprise=1' });
  await vider();
  assert.equal(r.zone.value, 'un\ndeux\ntrois\nquatre\n');
  assert.equal(r.statut(), 'Modifications non enregistrées');
  // Closing with unsaved changes asks first; closing removes the draft, then the window.
  r.window.__oeFermer();
  const dialogue = r.document.querySelector('.dialogue');
  assert.equal(dialogue.hidden, false);
  assert.equal(dialogue.querySelector('p').textContent, 'Tu as des modifications non enregistrées. Fermer quand même ?');
  dialogue.querySelector('[data-choix="principal"]').click();
  await vider();
  assert.deepEqual(r.pont.noms().filter((n) => n === 'office_brouillon_effacer' || n === 'office_fermer'),
    ['office_brouillon_effacer', 'office_fermer']);
  assert.equal(r0.octets, null);
  r.fermer();
});

test('a draft found when the user opens the file is offered: taken back, or dropped', async () => {
  const cas = [
    ['principal', 'un\ndeux\nbrouillon\n', 'Modifications non enregistrées', true],
    ['ignorer', 'un\ndeux\ntrois\n', 'Enregistré', false],
  ];
  for (const [choix, texte, statut, garde] of cas) {
    const r0 = reserve();
    r0.octets = Buffer.from('un\ndeux\nbrouillon\n');
    const e = await editeur(r0.commandes);
    await vider();
    const dialogue = e.document.querySelector('.dialogue');
    assert.equal(dialogue.hidden, false, choix);
    assert.match(dialogue.querySelector('p').textContent, /modifications non enregistrées de ce document ont été gardées/);
    assert.equal(e.document.querySelector('textarea'), null, 'nothing shown before the choice');
    dialogue.querySelector(`[data-choix="${choix}"]`).click();
    await vider();
    assert.equal(e.document.querySelector('textarea').value, texte, choix);
    assert.equal(e.statut(), statut, choix);
    assert.equal(r0.octets !== null, garde, choix);
    e.fermer();
  }
});

test('a file changed by another program since its draft: asked first, each answer keeps what it says', async () => {
  const cas = [
    // answer, reopening at start, text shown, status, answer sent, draft left
    ['fichier', true, 'un\ndeux\ntrois\n', 'Enregistré', [], false],
    ['brouillon', true, 'un\ndeux\nbrouillon\n', 'Modifications non enregistrées', [['prendre', 'un\ndeux\nbrouillon\n']], true],
    ['principal', false, 'un\ndeux\ntrois\n', 'Tes modifications sont dans « notes (mes modifications).txt », à côté du fichier.',
      [['les_deux', 'un\ndeux\nbrouillon\n']], false],
  ];
  for (const [choix, reprise, texte, statut, envoyes, garde] of cas) {
    const r0 = reserve();
    r0.octets = Buffer.from('un\ndeux\nbrouillon\n');
    r0.change = true;
    const e = await editeur(r0.commandes, { requete: reprise ? '?reprise=1' : '' });
    await vider();
    const dialogue = e.document.querySelector('.dialogue');
    assert.equal(dialogue.hidden, false, choix);
    assert.equal(dialogue.querySelector('p').textContent,
      '« notes.txt » a été modifié par un autre programme depuis que tes modifications non enregistrées ont été gardées. Que veux-tu garder ?');
    assert.deepEqual([...dialogue.querySelectorAll('button')].map((b) => b.dataset.choix), ['fichier', 'brouillon', 'principal']);
    assert.equal(e.document.activeElement.dataset.choix, 'principal', 'the highlighted answer keeps both');
    assert.equal(e.document.querySelector('textarea'), null, 'nothing shown before the answer');
    // Ctrl+S before the answer writes nothing.
    e.window.dispatchEvent(new e.window.KeyboardEvent('keydown', { key: 's', ctrlKey: true, bubbles: true, cancelable: true }));
    await vider();
    assert.equal(e.appels('office_enregistrer_fichier_pc').length, 0);
    dialogue.querySelector(`[data-choix="${choix}"]`).click();
    await vider();
    assert.equal(e.document.querySelector('textarea').value, texte, choix);
    assert.equal(e.statut(), statut, choix);
    assert.deepEqual(r0.choix, envoyes, choix);
    assert.equal(r0.octets !== null, garde, choix);
    e.fermer();
  }
});

test('a draft the application could not write (full disk) is never noted as kept', async () => {
  const r0 = reserve();
  r0.plein = true;
  const e = await editeur({ ...r0.commandes, document_note: null });
  e.taper('changé');
  e.window.dispatchEvent(new e.window.CustomEvent('zizuze:document-noter', { detail: { jeton: 'j' } }));
  await vider();
  assert.deepEqual(e.appels('document_note')[0].args, { jeton: 'j', position: e.appels('document_note')[0].args.position, modifie: true, brouillon: false });
  assert.ok(e.journal.some((l) => l.texte.startsWith('[office] brouillon non gardé')));
  e.fermer();
});

test('closing: at once when saved; closing choices for a modified provisional document', async () => {
  const e = await editeur();
  e.window.__oeFermer();
  await vider();
  assert.equal(e.appels('office_fermer').length, 1);
  e.fermer();

  const p = await editeur({ office_enregistrer_sous_pc: 'Copie.txt' }, { requete: '?tmp=ls' });
  assert.equal(p.statut(), 'Lecture seule · enregistre une copie');
  p.taper('modifié');
  p.window.__oeFermer();
  const choix = [...p.document.querySelectorAll('.dialogue button')].map((b) => b.dataset.choix);
  assert.deepEqual(choix, ['annuler', 'fermer', 'principal']);
  p.document.querySelector('.dialogue [data-choix="principal"]').click();
  await vider();
  assert.deepEqual(p.pont.noms().filter((n) => n.startsWith('office_') && n !== 'office_brouillon_lire').slice(1),
    ['office_enregistrer_sous_pc', 'office_fermer']);
  p.fermer();
});

test('unsaved changes guard the page; Ctrl+N is refused inside the application', async () => {
  const e = await editeur();
  const avant = new e.window.Event('beforeunload', { cancelable: true });
  e.window.dispatchEvent(avant);
  assert.equal(avant.defaultPrevented, false);
  e.taper('x');
  const apres = new e.window.Event('beforeunload', { cancelable: true });
  e.window.dispatchEvent(apres);
  assert.equal(apres.defaultPrevented, true);
  const n = new e.window.KeyboardEvent('keydown', { key: 'n', metaKey: true, bubbles: true, cancelable: true });
  e.zone.dispatchEvent(n);
  assert.equal(n.defaultPrevented, true);
  e.fermer();
});

test('legacy and unreadable documents: their message, read-only, never saved; position kept as given', async () => {
  const cas = [
    ['Budget.xls', Buffer.from('\xD0\xCF\x11\xE0', 'latin1'), /This format cannot be edited offline/],
    ['Budget.xlsx', Buffer.from('PK\u0003\u0004'), /could not be read in full: it stays read-only/],
    ['Lettre.docx', Buffer.from('pas un zip'), /could not be read in full: it stays read-only/],
    ['photo.heic', Buffer.from('x'), /This kind of file cannot be edited offline/],
  ];
  for (const [nom, contenu, message] of cas) {
    const e = await editeur({
      office_prendre_fichier_pc: fichierPc(nom, contenu),
      document_note: null,
    }, { langues: ['en-US'], requete: '?pos=feuille:2,cellule:B12' });
    assert.equal(e.document.querySelector('textarea'), null, nom);
    assert.match(e.document.querySelector('.message').textContent, message, nom);
    e.window.dispatchEvent(new e.window.KeyboardEvent('keydown', { key: 's', ctrlKey: true, bubbles: true, cancelable: true }));
    e.window.__oeFermer();
    await vider();
    e.window.dispatchEvent(new e.window.CustomEvent('zizuze:document-noter', { detail: { jeton: 't' } }));
    await vider();
    assert.deepEqual(e.appels('document_note')[0].args, { jeton: 't', position: { feuille: 2, cellule: 'B12' }, modifie: false, brouillon: false });
    assert.equal(e.appels('office_enregistrer_fichier_pc').length, 0, nom);
    assert.equal(e.appels('office_fermer').length, 1, nom);
    e.fermer();
  }
});

test('messaging badge follows the page global and its event; no bridge means the failure screen', async () => {
  const e = await editeur({}, { messagerie: { ouverte: false } });
  const badge = e.document.querySelector('.messagerie');
  assert.match(badge.textContent, /Messagerie fermée/);
  e.window.dispatchEvent(new e.window.CustomEvent('zizuze:messagerie', { detail: { ouverte: true } }));
  assert.equal(badge.textContent, '');
  e.fermer();

  const s = await editeur({}, { pont: null });
  assert.ok(s.document.getElementById('racine').classList.contains('echec'));
  assert.equal(s.window.__oeCopieLocale, true);
  s.fermer();
});

// Text, picture and video windows run the editor on their own commands only: what the office
// windows are granted is refused to them, as the real access table does.
test('text, picture and video windows: their own commands read, save and close the file', async () => {
  const ouvrir = async (requete, reponses) => {
    const pont = pontFactice(reponses);
    const page = await ouvrirPage('hors-ligne/editeur.html', {
      racine: await construireEditeur(), pont, requete, langues: ['fr-FR'],
      avant(w) { w.URL.createObjectURL = (b) => { w.__blob = b; return 'blob:zizuze-appli://localhost/essai'; }; },
    });
    return { ...page, pont };
  };
  const cas = [
    { sorte: 'texte', fichier: 'notes.md', fermer: 'texte_fermer', fonction: '__txFermer',
      reponses: { texte_prendre_fichier_pc: fichierPc('notes.md', '# Titre\n\n- un\n'), texte_enregistrer_fichier_pc: null } },
    { sorte: 'image', fichier: 'photo.png', fermer: 'image_fermer', fonction: '__ieFermer',
      reponses: { image_prendre_fichier_pc: fichierPc('photo.png', png(4, 3, [255, 0, 0])) } },
    { sorte: 'video', fichier: 'clip.mp4', fermer: 'video_fermer', fonction: '__evFermer',
      reponses: { video_infos_fichier_pc: { nom: 'clip.mp4', taille: 1000, type: 'video/mp4', date: 0 } } },
  ];
  for (const c of cas) {
    const e = await ouvrir(`?sorte=${c.sorte}&f=abc`, { ...c.reponses, [c.fermer]: null, document_note: null });
    const d = e.document;
    assert.equal(d.querySelector('.nom').textContent, c.fichier, c.sorte);
    assert.equal(d.title, `${c.fichier} — ZIZUZE`, c.sorte);
    // Nothing to save in a picture or a video: no saved state is claimed.
    assert.equal(d.querySelector('.statut').textContent, c.sorte === 'texte' ? 'Enregistré' : '', c.sorte);
    if (c.sorte === 'texte') {
      const zone = d.querySelector('textarea');
      assert.equal(zone.value, '# Titre\n\n- un\n');
      zone.value = '# Titre\n\n- un\n- deux\n';
      zone.dispatchEvent(new e.window.Event('input', { bubbles: true }));
      zone.dispatchEvent(new e.window.KeyboardEvent('keydown', { key: 's', ctrlKey: true, bubbles: true, cancelable: true }));
      await vider();
      const ecrits = e.pont.appels.filter((a) => a.nom === 'texte_enregistrer_fichier_pc');
      assert.equal(ecrits.length, 1);
      assert.equal(Buffer.from(ecrits[0].args).toString(), '# Titre\n\n- un\n- deux\n');
      assert.equal(d.querySelector('.copie'), null, 'copies are an office command');
    } else if (c.sorte === 'image') {
      const image = d.querySelector('img.image');
      assert.equal(image.getAttribute('src'), 'blob:zizuze-appli://localhost/essai');
      assert.equal(e.window.__blob.type, 'image/png');
      assert.equal(e.window.__blob.size, png(4, 3, [255, 0, 0]).length);
    } else {
      assert.equal(d.querySelector('video.video').getAttribute('src'), 'zizuzevideo://localhost/fichier');
    }
    // Before an update restart, the note goes out as from any document window.
    e.window.dispatchEvent(new e.window.CustomEvent('zizuze:document-noter', { detail: { jeton: 'j1' } }));
    await vider();
    e.window[c.fonction]();
    await vider();
    const noms = e.pont.noms();
    assert.deepEqual(noms.filter((n) => n === c.fermer || n === 'document_note'), ['document_note', c.fermer], c.sorte);
    assert.deepEqual(noms.filter((n) => n.startsWith('office_') || n.startsWith('ohl_')), [], c.sorte);
    e.fermer();
  }

  // A picture the engine cannot decode: a plain message and a way to close, the file untouched.
  const illisible = await ouvrir('?sorte=image&f=abc', { image_prendre_fichier_pc: fichierPc('photo.heic', 'xx'), image_fermer: null });
  assert.equal(illisible.window.__blob.type, 'application/octet-stream');
  illisible.document.querySelector('img.image').dispatchEvent(new illisible.window.Event('error'));
  assert.equal(illisible.document.querySelector('img.image'), null);
  assert.match(illisible.document.querySelector('.lecture-seule').textContent, /ne s’affiche pas hors ligne/);
  illisible.document.querySelector('.lecture-seule button').click();
  await vider();
  assert.deepEqual(illisible.pont.noms().filter((n) => n.endsWith('_fermer')), ['image_fermer']);
  illisible.fermer();

  // Any other kind named in the address is an office window.
  const autre = await ouvrir('?sorte=constructor&f=abc', { office_prendre_fichier_pc: fichierPc('a.txt', 'a'), ohl_site_joignable: false });
  assert.equal(autre.document.querySelector('textarea').value, 'a');
  assert.ok(autre.pont.noms().includes('ohl_site_joignable'));
  autre.fermer();

  // An archive window opened without the site: the notice under the archive's name, nothing
  // read, and its Close button and the application's close both close it.
  for (const fermeture of ['bouton', 'application']) {
    const archive = await ouvrir('?sorte=archives&nom=photos%20d%C3%A9t%C3%A9.zip', { archives_fermer: null });
    const d = archive.document;
    assert.equal(d.querySelector('.nom').textContent, 'photos d\u00e9t\u00e9.zip');
    assert.equal(d.title, 'photos d\u00e9t\u00e9.zip — ZIZUZE');
    assert.match(d.querySelector('.lecture-seule').textContent, /Les outils d’archives ont besoin du site ZIZUZE/);
    // A notice, not a page still loading: nothing turns.
    assert.equal(d.getElementById('racine').classList.contains('chargement'), false);
    assert.equal(d.querySelectorAll('.chargement, .attente').length, 0);
    if (fermeture === 'bouton') d.querySelector('.lecture-seule button').click();
    else archive.window.__arFermer();
    await vider();
    assert.deepEqual(archive.pont.noms().filter((n) => n !== 'messagerie_etat'), ['archives_fermer'], fermeture);
    archive.fermer();
  }
});
