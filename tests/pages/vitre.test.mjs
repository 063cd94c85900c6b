import { test } from 'node:test';
import assert from 'node:assert/strict';
import { ouvrirPage, pontFactice, avancer, vider } from './outils.mjs';

// A 2D context that records what is drawn, with the state in force at each call.
function contexteEnregistreur(toile) {
  const ops = [];
  const ctx = {
    canvas: toile, globalAlpha: 1, lineWidth: 1, strokeStyle: '#000', fillStyle: '#000',
    shadowColor: 'transparent', shadowBlur: 0, lineCap: 'butt', lineJoin: 'miter', ops,
    chemin: [],
  };
  const etat = () => ({ alpha: ctx.globalAlpha, largeur: ctx.lineWidth, flou: ctx.shadowBlur,
    couleur: ctx.strokeStyle, remplissage: ctx.fillStyle, ombre: ctx.shadowColor,
    cap: ctx.lineCap, join: ctx.lineJoin });
  Object.assign(ctx, {
    clearRect: (...a) => ops.push({ op: 'clear', a }),
    beginPath: () => { ctx.chemin = []; },
    moveTo: (x, y) => ctx.chemin.push([x, y]),
    lineTo: (x, y) => ctx.chemin.push([x, y]),
    arc: (x, y, r) => { ctx.chemin = [[x, y]]; ctx.rayon = r; },
    stroke: () => ops.push({ op: 'trait', points: ctx.chemin.slice(), ...etat() }),
    fill: () => ops.push({ op: 'disque', centre: ctx.chemin[0], rayon: ctx.rayon, ...etat() }),
  });
  return ctx;
}

async function vitre(o = {}) {
  const page = await ouvrirPage('vitre.html', {
    pont: null,
    avant(w) {
      w.innerWidth = 1000; w.innerHeight = 500;
      w.devicePixelRatio = o.ratio || 1;
      if (o.requetesMedia) {
        w.matchMedia = (texte) => {
          const requete = new w.EventTarget();
          requete.media = texte;
          o.requetesMedia.push(requete);
          return requete;
        };
      }
      w.HTMLCanvasElement.prototype.getContext = function () {
        return this.__ctx || (this.__ctx = contexteEnregistreur(this));
      };
    },
  });
  const toile = page.document.getElementById('toile');
  const ctx = toile.getContext('2d');
  return {
    ...page, toile, ctx,
    pousser: (m) => page.window.vitreRecevoir(m),
    // Ops of the last frame only.
    image: async (ms = 16) => {
      ctx.ops.length = 0;
      await avancer(page.horloge, ms);
      const i = ctx.ops.map((o) => o.op).lastIndexOf('clear');
      return ctx.ops.slice(i + 1);
    },
  };
}

test('opacity: pen fades over its last 900 ms of 4 s, laser over 450 of 900, pinned never', () => {
  return vitre().then((v) => {
    const { opacite } = v.window.VitreDessin;
    const cas = [
      [{ outil: 'stylo', vu: 0 }, 0, 1],
      [{ outil: 'stylo', vu: 0 }, 3100, 1],
      [{ outil: 'stylo', vu: 0 }, 3500, 500 / 900],
      [{ outil: 'fleche', vu: 0 }, 3999, 1 / 900],
      [{ outil: 'stylo', vu: 0 }, 4000, 0],
      [{ outil: 'laser', vu: 0 }, 450, 1],
      [{ outil: 'laser', vu: 0 }, 675, 0.5],
      [{ outil: 'laser', vu: 0 }, 900, 0],
      [{ outil: 'stylo', epingle: true, vu: 0 }, 1e9, 1],
    ];
    for (const [trait, t, attendu] of cas) {
      assert.ok(Math.abs(opacite(trait, t) - attendu) < 1e-12, `${trait.outil} à ${t}`);
    }
    v.fermer();
  });
});

test('a pen stroke is drawn faded, then removed at 4000 ms; pinned strokes stay until erased', async () => {
  const v = await vitre();
  v.pousser({ type: 'trait', id: 'a', outil: 'stylo', couleur: '#ff0000', points: [[0.1, 0.2], [0.5, 0.5]] });
  v.pousser({ type: 'trait', id: 'b', outil: 'stylo', epingle: true, couleur: '#00ff00', points: [[0.3, 0.3]] });
  let ops = await v.image();
  assert.deepEqual(ops.map((o) => o.couleur), ['#ff0000', '#00ff00']);
  assert.deepEqual(ops[0].points, [[100, 100], [500, 250]]);
  assert.equal(ops[0].largeur, 4);
  assert.equal(ops[0].flou, 6);
  assert.equal(ops[0].ombre, 'rgba(0,0,0,0.55)');
  assert.equal(ops[0].cap, 'round');
  // A single point becomes a 0.01 px segment so that it shows as a dot.
  assert.deepEqual(ops[1].points, [[300, 150], [300.01, 150]]);

  // Exactly 3500 ms after its last message, through the published drawing functions.
  const { ajouter, dessiner } = v.window.VitreDessin;
  const traits = new Map();
  ajouter(traits, { id: 'p', outil: 'stylo', couleur: '#123', points: [[0, 0], [1, 1]] }, 1000);
  v.ctx.ops.length = 0;
  dessiner(v.ctx, traits, 4500, 1);
  assert.ok(Math.abs(v.ctx.ops[1].alpha - 500 / 900) < 1e-12);
  dessiner(v.ctx, traits, 5000, 1);
  assert.equal(traits.size, 0);

  ops = await v.image(3500);
  assert.ok(ops[0].alpha < 1 && ops[0].alpha > 0);
  ops = await v.image(500);
  assert.deepEqual(ops.map((o) => o.couleur), ['#00ff00']);
  assert.equal(ops[0].alpha, 1);
  // After the frame the shared state is reset.
  assert.equal(v.ctx.globalAlpha, 1);
  assert.equal(v.ctx.shadowBlur, 0);

  v.pousser({ type: 'efface' });
  ops = await v.image();
  assert.deepEqual(ops, []);
  v.fermer();
});

test('the glass draws a frame only when something on it changes', async () => {
  const v = await vitre();
  // Frames drawn while the clock runs `ms` forward.
  const images = async (ms) => {
    v.ctx.ops.length = 0;
    await avancer(v.horloge, ms);
    return v.ctx.ops.filter((o) => o.op === 'clear').length;
  };
  await images(100);
  assert.equal(await images(2000), 0, 'empty glass');
  v.pousser({ type: 'trait', id: 'a', outil: 'stylo', couleur: 'red', points: [[0.1, 0.1], [0.2, 0.2]] });
  assert.ok(await images(1000) > 30, 'a stroke that will fade');
  await images(3100);
  assert.equal(await images(2000), 0, 'once faded');
  v.pousser({ type: 'trait', id: 'p', outil: 'stylo', epingle: true, couleur: 'red', points: [[0.5, 0.5]] });
  assert.equal(await images(2000), 1, 'a pinned stroke is drawn once');
  v.window.innerWidth = 800;
  v.window.dispatchEvent(new v.window.Event('resize'));
  assert.equal(await images(2000), 1, 'a resize');
  assert.equal(v.toile.width, 800);
  v.pousser({ type: 'autre' });
  assert.equal(await images(2000), 0, 'an unknown message');
  v.pousser({ type: 'efface' });
  assert.equal(await images(2000), 1, 'erasing');
  v.fermer();
});

test('a change of scale draws one frame at the new size, and is followed after it', async () => {
  const requetesMedia = [];
  const v = await vitre({ requetesMedia });
  v.pousser({ type: 'trait', id: 'p', outil: 'stylo', epingle: true, couleur: 'red', points: [[0.5, 0.5]] });
  await avancer(v.horloge, 100);
  assert.deepEqual(requetesMedia.map((r) => r.media), ['(resolution: 1dppx)']);
  v.ctx.ops.length = 0;
  v.window.devicePixelRatio = 2;
  requetesMedia[0].dispatchEvent(new v.window.Event('change'));
  await avancer(v.horloge, 2000);
  assert.equal(v.ctx.ops.filter((o) => o.op === 'clear').length, 1);
  assert.equal(v.toile.width, 2000);
  assert.equal(v.ctx.ops.find((o) => o.op === 'trait').largeur, 8);
  assert.deepEqual(requetesMedia.map((r) => r.media), ['(resolution: 1dppx)', '(resolution: 2dppx)']);
  v.fermer();
});

test('laser keeps its last 14 points; the oldest segment is faintest and thinnest', async () => {
  const v = await vitre();
  const points = Array.from({ length: 20 }, (_, i) => [(i + 1) / 100, 0.5]);
  v.pousser({ type: 'trait', id: 'l', outil: 'laser', couleur: 'red', points: points.slice(0, 12) });
  v.pousser({ type: 'trait', id: 'l', outil: 'laser', couleur: 'red', points: points.slice(12) });
  const ops = await v.image();
  const segments = ops.filter((o) => o.op === 'trait');
  assert.equal(segments.length, 13);
  assert.deepEqual(segments[0].points, [[70, 250], [80, 250]]); // points 7 and 8
  // Segment i (1 to n - 1) joins points i - 1 and i with alpha i / n.
  assert.ok(Math.abs(segments[0].alpha - 1 / 14) < 1e-9);
  assert.ok(Math.abs(segments[0].largeur - (2 + 6 / 14)) < 1e-9);
  assert.ok(Math.abs(segments[12].alpha - 13 / 14) < 1e-9);
  assert.ok(Math.abs(segments[12].largeur - (2 + 78 / 14)) < 1e-9);
  for (let i = 1; i < segments.length; i++) {
    assert.ok(segments[i].alpha > segments[i - 1].alpha && segments[i].largeur > segments[i - 1].largeur);
  }
  const [tete, reflet] = ops.filter((o) => o.op === 'disque');
  assert.deepEqual([tete.centre, tete.rayon, tete.remplissage, tete.flou], [[200, 250], 8, 'red', 6]);
  assert.deepEqual([reflet.rayon, reflet.remplissage, reflet.flou], [3, 'rgba(255,255,255,0.9)', 0]);
  // It fades within 900 ms of its last message.
  assert.equal((await v.image(900)).length, 0);
  v.fermer();
});

test('arrow: a head of two 30° lines, none when the ends are 1 px apart', async () => {
  const v = await vitre();
  v.pousser({ type: 'trait', id: 'f', outil: 'fleche', couleur: 'blue', points: [[0.1, 0.5], [0.2, 0.5], [0.4, 0.5]] });
  v.pousser({ type: 'trait', id: 'g', outil: 'fleche', couleur: 'blue', points: [[0.5, 0.5], [0.501, 0.5]] });
  const ops = await v.image();
  assert.equal(ops.length, 4);
  assert.deepEqual(ops[0].points, [[100, 250], [400, 250]]);
  const bout = (o) => o.points[1].map((x) => Math.round(x * 1000) / 1000);
  const dx = 18 * Math.cos(Math.PI / 6), dy = 18 * Math.sin(Math.PI / 6);
  assert.deepEqual(bout(ops[1]), [Math.round((400 - dx) * 1000) / 1000, Math.round((250 + dy) * 1000) / 1000]);
  assert.deepEqual(bout(ops[2]), [Math.round((400 - dx) * 1000) / 1000, Math.round((250 - dy) * 1000) / 1000]);
  assert.deepEqual(ops[3].points, [[500, 250], [501, 250]]);
  v.fermer();
});

test('same id extends one stroke; later tool and colour are ignored; bad messages are ignored', async () => {
  const v = await vitre();
  v.pousser({ type: 'trait', id: 'a', outil: 'stylo', couleur: '#111', points: [[0, 0]] });
  v.pousser({ type: 'trait', id: 'a', outil: 'laser', couleur: '#222', points: [[0.1, 0.1], [0.2, 0.2]] });
  for (const m of [null, 'efface', 42, ['trait'], { type: 'trait', id: 7, points: [[0, 0]] },
    { type: 'trait', id: 'x' }, { type: 'trait', id: 'y', points: 'abc' }, { type: 'autre', id: 'z', points: [] }]) {
    v.pousser(m);
  }
  const ops = await v.image();
  assert.equal(ops.length, 1);
  assert.equal(ops[0].couleur, '#111');
  assert.deepEqual(ops[0].points, [[0, 0], [100, 50], [200, 100]]);
  v.fermer();
});

test('device-pixel ratio 2: canvas, widths, radii and blur double', async () => {
  const v = await vitre({ ratio: 2 });
  v.pousser({ type: 'trait', id: 'a', outil: 'stylo', couleur: 'red', points: [[0.5, 0.5], [1, 1]] });
  v.pousser({ type: 'trait', id: 'l', outil: 'laser', couleur: 'red', points: [[0, 0], [0.1, 0.1]] });
  const ops = await v.image();
  assert.equal(v.toile.width, 2000);
  assert.equal(v.toile.height, 1000);
  assert.deepEqual(ops[0].points, [[1000, 500], [2000, 1000]]);
  assert.equal(ops[0].largeur, 8);
  assert.equal(ops[0].flou, 12);
  assert.equal(ops[1].largeur, 10); // (2 + 6 × 1/2) × 2
  assert.deepEqual(ops.filter((o) => o.op === 'disque').map((o) => o.rayon), [16, 6]);
  v.fermer();
});

test('banner: texts as plain text, buttons pass the choice on, refusals are logged', async () => {
  const pont = pontFactice({ vitre_bandeau_action: (a) => { if (a.action === 'arret') throw 'refus'; return null; } });
  const b = await ouvrirPage('bandeau.html', { pont });
  const d = b.document;
  assert.equal(d.title, 'ZIZUZE — dessin en cours');
  assert.equal(d.getElementById('texte').textContent, '');
  b.window.bandeauTextes({ texte: '<b>Léa</b> dessine sur ton écran', effacer: 'Effacer', arreter: 'Arrêter' });
  assert.equal(d.getElementById('texte').textContent, '<b>Léa</b> dessine sur ton écran');
  assert.equal(d.getElementById('texte').children.length, 0);
  assert.equal(d.getElementById('arreter').textContent, 'Arrêter');
  d.getElementById('effacer').click();
  d.getElementById('arreter').click();
  await vider();
  assert.deepEqual(pont.appels.map((a) => a.args), [{ action: 'efface' }, { action: 'arret' }]);
  assert.ok(b.journal.some((l) => l.texte.startsWith('[bandeau] action refusée') && l.texte.includes('refus')));
  b.window.bandeauTextes({ texte: 'Autre' });
  assert.equal(d.getElementById('effacer').textContent, '');
  b.fermer();

  const s = await ouvrirPage('bandeau.html', { pont: null });
  s.document.getElementById('arreter').click();
  await vider();
  assert.deepEqual(s.journal, []);
  s.fermer();
});
