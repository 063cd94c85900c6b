// Drawing overlay: shows the strokes that the application pushes through window.vitreRecevoir.
// The page never calls the application; strokes live only here.
(function (global) {
  'use strict';

  var VIE = 4000, FONDU = 900;            // pen and arrow
  var VIE_LASER = 900, FONDU_LASER = 450;
  var TRAINE_LASER = 14;
  var OMBRE = 'rgba(0,0,0,0.55)';

  function opacite(trait, maintenant) {
    if (trait.epingle) return 1;
    var laser = trait.outil === 'laser';
    var vie = laser ? VIE_LASER : VIE;
    var fondu = laser ? FONDU_LASER : FONDU;
    var reste = vie - (maintenant - trait.vu);
    if (reste <= 0) return 0;
    if (reste > fondu) return 1;
    return reste / fondu;
  }

  function pointsValides(points) {
    var sortie = [];
    for (var i = 0; i < points.length; i++) {
      var p = points[i];
      if (Array.isArray(p) && p.length >= 2 && typeof p[0] === 'number' && typeof p[1] === 'number' &&
          isFinite(p[0]) && isFinite(p[1])) {
        sortie.push([p[0], p[1]]);
      }
    }
    return sortie;
  }

  // Adds a "trait" message to the map of strokes (by id, in order of first arrival).
  function ajouter(traits, message, maintenant) {
    var points = pointsValides(message.points);
    var trait = traits.get(message.id);
    if (trait) {
      Array.prototype.push.apply(trait.points, points);
      trait.vu = maintenant;
    } else {
      trait = {
        id: message.id,
        outil: message.outil === 'laser' || message.outil === 'fleche' ? message.outil : 'crayon',
        epingle: message.epingle === true,
        couleur: typeof message.couleur === 'string' ? message.couleur : '#ff3b30',
        points: points,
        vu: maintenant
      };
      traits.set(message.id, trait);
    }
    if (trait.outil === 'laser' && trait.points.length > TRAINE_LASER) {
      trait.points.splice(0, trait.points.length - TRAINE_LASER);
    }
    return trait;
  }

  function segment(ctx, a, b) {
    ctx.beginPath();
    ctx.moveTo(a[0], a[1]);
    ctx.lineTo(b[0], b[1]);
    ctx.stroke();
  }

  function disque(ctx, p, rayon) {
    ctx.beginPath();
    ctx.arc(p[0], p[1], rayon, 0, Math.PI * 2);
    ctx.fill();
  }

  function dessinerTrait(ctx, trait, op, l, h, ratio) {
    var pts = trait.points.map(function (p) { return [p[0] * l, p[1] * h]; });
    var n = pts.length;
    ctx.strokeStyle = trait.couleur;
    ctx.fillStyle = trait.couleur;
    ctx.shadowColor = OMBRE;
    ctx.shadowBlur = 6 * ratio;
    ctx.globalAlpha = op;
    if (trait.outil === 'laser') {
      // Segment i joins points i - 1 and i: the oldest is the faintest and thinnest.
      for (var i = 1; i < n; i++) {
        ctx.globalAlpha = op * i / n;
        ctx.lineWidth = (2 + 6 * i / n) * ratio;
        segment(ctx, pts[i - 1], pts[i]);
      }
      ctx.globalAlpha = op;
      disque(ctx, pts[n - 1], 8 * ratio);
      ctx.shadowBlur = 0;
      ctx.fillStyle = 'rgba(255,255,255,0.9)';
      disque(ctx, pts[n - 1], 3 * ratio);
      return;
    }
    ctx.lineWidth = 4 * ratio;
    if (trait.outil === 'fleche') {
      var a = pts[0], b = pts[n - 1];
      segment(ctx, a, b);
      var dx = b[0] - a[0], dy = b[1] - a[1];
      var longueur = Math.sqrt(dx * dx + dy * dy);
      if (longueur > 2 * ratio) {
        var tete = Math.min(18 * ratio, 0.6 * longueur);
        var angle = Math.atan2(dy, dx);
        [-Math.PI / 6, Math.PI / 6].forEach(function (d) {
          segment(ctx, b, [b[0] - tete * Math.cos(angle + d), b[1] - tete * Math.sin(angle + d)]);
        });
      }
      return;
    }
    ctx.beginPath();
    ctx.moveTo(pts[0][0], pts[0][1]);
    if (n === 1) ctx.lineTo(pts[0][0] + 0.01, pts[0][1]);
    for (var j = 1; j < n; j++) ctx.lineTo(pts[j][0], pts[j][1]);
    ctx.stroke();
  }

  // One frame: clears, forgets faded strokes, draws the rest over the whole canvas.
  function dessiner(ctx, traits, maintenant, ratio) {
    var l = ctx.canvas.width, h = ctx.canvas.height;
    ctx.clearRect(0, 0, l, h);
    traits.forEach(function (trait, id) {
      if (opacite(trait, maintenant) === 0) traits.delete(id);
    });
    if (traits.size === 0) return;
    ctx.lineCap = 'round';
    ctx.lineJoin = 'round';
    traits.forEach(function (trait) {
      var op = opacite(trait, maintenant);
      if (op <= 0 || trait.points.length === 0) return;
      dessinerTrait(ctx, trait, op, l, h, ratio);
    });
    ctx.globalAlpha = 1;
    ctx.shadowBlur = 0;
  }

  global.VitreDessin = { opacite: opacite, ajouter: ajouter, dessiner: dessiner };

  var toile = global.document && global.document.getElementById('toile');
  if (!toile) return;
  var ctx = toile.getContext('2d');
  var traits = new Map();

  // Frames are drawn only while something on the glass changes: a fading stroke, a message, a
  // resize. The glass covers the whole screen, so a frame drawn for nothing costs a full-screen
  // composite.
  var prevue = false;
  function demander() {
    if (prevue) return;
    prevue = true;
    global.requestAnimationFrame(image);
  }

  function fondus(traits) {
    var r = false;
    traits.forEach(function (trait) { if (!trait.epingle) r = true; });
    return r;
  }

  global.vitreRecevoir = function (message) {
    if (!message || typeof message !== 'object' || Array.isArray(message)) return;
    if (message.type === 'efface') {
      traits.clear();
    } else if (message.type === 'trait' && typeof message.id === 'string' && Array.isArray(message.points)) {
      ajouter(traits, message, Date.now());
    } else {
      return;
    }
    demander();
  };

  function image() {
    prevue = false;
    var ratio = global.devicePixelRatio || 1;
    var l = Math.round(global.innerWidth * ratio);
    var h = Math.round(global.innerHeight * ratio);
    if (toile.width !== l) toile.width = l;
    if (toile.height !== h) toile.height = h;
    if (ctx) dessiner(ctx, traits, Date.now(), ratio);
    // Pinned strokes stay as drawn; the others fade frame by frame until they are gone.
    if (fondus(traits)) demander();
  }
  global.addEventListener('resize', demander);
  // A change of scale (the glass moved to a screen of another density) resizes the canvas too.
  (function suivreRatio() {
    if (typeof global.matchMedia !== 'function') return;
    var requete = global.matchMedia('(resolution: ' + (global.devicePixelRatio || 1) + 'dppx)');
    if (typeof requete.addEventListener !== 'function') return;
    requete.addEventListener('change', function () { suivreRatio(); demander(); }, { once: true });
  })();
  demander();
})(window);
