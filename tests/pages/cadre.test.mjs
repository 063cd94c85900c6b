import { test } from 'node:test';
import assert from 'node:assert/strict';
import { ouvrirPage, pontFactice, vider } from './outils.mjs';

const style = (page, id) => page.window.getComputedStyle(page.document.getElementById(id));

test('without the flag: frame mode, border only, clicks go through', async () => {
  for (const drapeau of [undefined, 'true', 1]) {
    const p = await ouvrirPage('cadre.html', { avant: (w) => { if (drapeau !== undefined) w.__ZIZUZE_CADRE_BANDEAU__ = drapeau; } });
    assert.equal(p.document.documentElement.className, 'cadre');
    assert.equal(style(p, 'bandeau').display, 'none');
    assert.equal(style(p, 'bord').display, 'block');
    assert.equal(p.window.getComputedStyle(p.document.body).pointerEvents, 'none');
    assert.equal(style(p, 'bord').pointerEvents, 'none');
    p.fermer();
  }
});

test('banner mode: pill with default texts, pushed texts as plain text, stop button', async () => {
  const pont = pontFactice({ controle_cadre_arret: () => { throw 'réservé au cadre de contrôle'; } });
  const p = await ouvrirPage('cadre.html', { pont, avant: (w) => { w.__ZIZUZE_CADRE_BANDEAU__ = true; } });
  const d = p.document;
  assert.equal(d.documentElement.className, 'bandeau');
  assert.equal(style(p, 'bord').display, 'none');
  assert.notEqual(style(p, 'bandeau').display, 'none');
  assert.equal(d.getElementById('texte').textContent, 'Prise en main en cours');
  assert.equal(d.getElementById('reprendre').textContent, '');
  assert.equal(d.getElementById('arreter').textContent, 'Arrêter');

  p.window.cadreTextes({ texte: '<i>Paul</i> contrôle ton ordinateur' });
  assert.equal(d.getElementById('texte').textContent, '<i>Paul</i> contrôle ton ordinateur');
  assert.equal(d.getElementById('texte').children.length, 0);
  assert.equal(d.getElementById('arreter').textContent, 'Arrêter');
  p.window.cadreTextes({ texte: '', reprendre: 'Bouge la souris pour reprendre', arreter: 'Stop' });
  assert.equal(d.getElementById('texte').textContent, '<i>Paul</i> contrôle ton ordinateur');
  assert.equal(d.getElementById('reprendre').textContent, 'Bouge la souris pour reprendre');
  assert.equal(d.getElementById('arreter').textContent, 'Stop');
  p.window.cadreTextes('n’importe quoi');

  d.getElementById('arreter').click();
  await vider();
  assert.deepEqual(pont.noms(), ['controle_cadre_arret']);
  assert.ok(p.journal.some((l) => l.texte.startsWith('controle_cadre_arret') && l.texte.includes('réservé')));
  p.fermer();
});
