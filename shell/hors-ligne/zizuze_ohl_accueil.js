// Offline home page: shown in the main window while the site cannot be reached.
// Draws the whole screen in #racine and talks to the application through the page bridge only.
(function () {
  'use strict';

  var LANGUES = ['fr', 'en', 'es', 'it', 'de'];
  var LOCALES = { fr: 'fr-FR', en: 'en-US', es: 'es-ES', it: 'it-IT', de: 'de-DE' };

  var TEXTES = {
    fr: {
      ohlTitreFenetre: 'ZIZUZE — Hors ligne', oeHorsLigne: 'Hors ligne', ohlTitre: 'Pas de connexion internet',
      ohlRassure: 'Tes documents de l’ordinateur s’ouvrent et se modifient normalement. Rien n’est perdu.',
      ohlReessayer: 'Réessayer', ohlOuvrirOrdi: 'Ouvrir un fichier de l’ordinateur…',
      ohlReessaiAuto: 'ZIZUZE réessaie tout seul de se connecter.', ohlNouveau: 'Nouveau document',
      dpViergeDocx: 'Document vierge', dpViergeXlsx: 'Classeur vierge', dpViergePptx: 'Présentation vierge',
      ohlTexte: 'Texte', ohlTexteAide: 'Note simple (.txt)', ohlRecents: 'Documents récents sur cet ordinateur',
      ohlRecentsVide: 'Les documents que tu ouvres sur cet ordinateur apparaîtront ici.',
      ohlAujourdhui: 'Aujourd’hui, {h}', ohlHier: 'Hier',
      ohlRetourInternet: 'Mes fichiers, le Coffre et tes messages reviennent dès que tu retrouves internet.',
      oeFichierPcIllisible: 'Ce fichier n’a pas pu être lu sur ton ordinateur : il a peut-être été déplacé, supprimé ou verrouillé par un autre logiciel. Rouvre-le depuis l’explorateur.',
      dpNomDocument: 'Document', dpNomClasseur: 'Classeur', dpNomPresentation: 'Présentation'
    },
    en: {
      ohlTitreFenetre: 'ZIZUZE — Offline', oeHorsLigne: 'Offline', ohlTitre: 'No internet connection',
      ohlRassure: 'Your documents on this computer open and can be edited as usual. Nothing is lost.',
      ohlReessayer: 'Try again', ohlOuvrirOrdi: 'Open a file from this computer…',
      ohlReessaiAuto: 'ZIZUZE keeps trying to connect on its own.', ohlNouveau: 'New document',
      dpViergeDocx: 'Blank document', dpViergeXlsx: 'Blank workbook', dpViergePptx: 'Blank presentation',
      ohlTexte: 'Text', ohlTexteAide: 'Plain note (.txt)', ohlRecents: 'Recent documents on this computer',
      ohlRecentsVide: 'The documents you open on this computer will show up here.',
      ohlAujourdhui: 'Today, {h}', ohlHier: 'Yesterday',
      ohlRetourInternet: 'My files, the Vault and your messages come back as soon as you’re online again.',
      oeFichierPcIllisible: 'This file could not be read on your computer: it may have been moved, deleted or locked by another program. Open it again from File Explorer.',
      dpNomDocument: 'Document', dpNomClasseur: 'Workbook', dpNomPresentation: 'Presentation'
    },
    es: {
      ohlTitreFenetre: 'ZIZUZE — Sin conexión', oeHorsLigne: 'Sin conexión', ohlTitre: 'Sin conexión a internet',
      ohlRassure: 'Tus documentos del ordenador se abren y se modifican con normalidad. No se pierde nada.',
      ohlReessayer: 'Reintentar', ohlOuvrirOrdi: 'Abrir un archivo del ordenador…',
      ohlReessaiAuto: 'ZIZUZE vuelve a intentar conectarse solo.', ohlNouveau: 'Nuevo documento',
      dpViergeDocx: 'Documento en blanco', dpViergeXlsx: 'Libro en blanco', dpViergePptx: 'Presentación en blanco',
      ohlTexte: 'Texto', ohlTexteAide: 'Nota sencilla (.txt)', ohlRecents: 'Documentos recientes en este ordenador',
      ohlRecentsVide: 'Los documentos que abras en este ordenador aparecerán aquí.',
      ohlAujourdhui: 'Hoy, {h}', ohlHier: 'Ayer',
      ohlRetourInternet: 'Mis archivos, la Caja fuerte y tus mensajes vuelven en cuanto recuperes internet.',
      oeFichierPcIllisible: 'No se pudo leer este archivo en tu ordenador: puede que se haya movido, eliminado o que otro programa lo tenga bloqueado. Vuelve a abrirlo desde el Explorador de archivos.',
      dpNomDocument: 'Documento', dpNomClasseur: 'Libro', dpNomPresentation: 'Presentación'
    },
    it: {
      ohlTitreFenetre: 'ZIZUZE — Offline', oeHorsLigne: 'Offline', ohlTitre: 'Nessuna connessione a internet',
      ohlRassure: 'I tuoi documenti del computer si aprono e si modificano normalmente. Non si perde nulla.',
      ohlReessayer: 'Riprova', ohlOuvrirOrdi: 'Apri un file del computer…',
      ohlReessaiAuto: 'ZIZUZE riprova da solo a connettersi.', ohlNouveau: 'Nuovo documento',
      dpViergeDocx: 'Documento vuoto', dpViergeXlsx: 'Cartella di lavoro vuota', dpViergePptx: 'Presentazione vuota',
      ohlTexte: 'Testo', ohlTexteAide: 'Nota semplice (.txt)', ohlRecents: 'Documenti recenti su questo computer',
      ohlRecentsVide: 'I documenti che apri su questo computer compariranno qui.',
      ohlAujourdhui: 'Oggi, {h}', ohlHier: 'Ieri',
      ohlRetourInternet: 'I miei file, la Cassaforte e i tuoi messaggi tornano appena ritrovi internet.',
      oeFichierPcIllisible: 'Impossibile leggere questo file sul tuo computer: potrebbe essere stato spostato, eliminato o bloccato da un altro programma. Riaprilo da Esplora file.',
      dpNomDocument: 'Documento', dpNomClasseur: 'Cartella', dpNomPresentation: 'Presentazione'
    },
    de: {
      ohlTitreFenetre: 'ZIZUZE — Offline', oeHorsLigne: 'Offline', ohlTitre: 'Keine Internetverbindung',
      ohlRassure: 'Deine Dokumente auf dem Computer lassen sich wie gewohnt öffnen und bearbeiten. Nichts geht verloren.',
      ohlReessayer: 'Erneut versuchen', ohlOuvrirOrdi: 'Datei vom Computer öffnen…',
      ohlReessaiAuto: 'ZIZUZE versucht von selbst, sich wieder zu verbinden.', ohlNouveau: 'Neues Dokument',
      dpViergeDocx: 'Leeres Dokument', dpViergeXlsx: 'Leere Arbeitsmappe', dpViergePptx: 'Leere Präsentation',
      ohlTexte: 'Text', ohlTexteAide: 'Einfache Notiz (.txt)', ohlRecents: 'Zuletzt verwendete Dokumente auf diesem Computer',
      ohlRecentsVide: 'Die Dokumente, die du auf diesem Computer öffnest, erscheinen hier.',
      ohlAujourdhui: 'Heute, {h}', ohlHier: 'Gestern',
      ohlRetourInternet: 'Meine Dateien, der Tresor und deine Nachrichten sind zurück, sobald du wieder online bist.',
      oeFichierPcIllisible: 'Diese Datei konnte auf deinem Computer nicht gelesen werden: Sie wurde vielleicht verschoben, gelöscht oder von einem anderen Programm gesperrt. Öffne sie erneut über den Explorer.',
      dpNomDocument: 'Dokument', dpNomClasseur: 'Arbeitsmappe', dpNomPresentation: 'Präsentation'
    }
  };

  // Language: the one remembered by the site when supported, else the browser's, else English.
  function choisirLangue() {
    var memoire = null;
    try { memoire = window.localStorage.getItem('zizuze.langue'); } catch (e) { memoire = null; }
    if (memoire && LANGUES.indexOf(memoire) >= 0) return memoire;
    var liste = navigator.languages && navigator.languages.length ? navigator.languages : [navigator.language];
    for (var i = 0; i < liste.length; i++) {
      var l = String(liste[i] || '').split(/[-_]/)[0].toLowerCase();
      if (LANGUES.indexOf(l) >= 0) return l;
    }
    return 'en';
  }

  var langue = choisirLangue();
  var t = TEXTES[langue];
  var locale = LOCALES[langue];

  function pont() {
    var p = window.__ZIZUZE__;
    return p && typeof p.invoke === 'function' ? p : null;
  }

  function invoquer(nom, args, options) {
    var p = pont();
    if (!p) return Promise.reject('pelto absente');
    return Promise.resolve().then(function () { return p.invoke(nom, args, options); });
  }

  // ---- look ----------------------------------------------------------------------------------

  var STYLE = [
    ':root{--fond:#0B0B12;--carte:#14141F;--ligne:#23233A;--texte:#ECECF1;--doux:#9A9AB0;--accent:#5F62F0;--erreur:#FF6B81;color-scheme:dark}',
    ':root.clair{--fond:#F9FAFB;--carte:#FFFFFF;--ligne:#E4E5EE;--texte:#12132A;--doux:#5B5C74;--erreur:#C0163A;color-scheme:light}',
    'body{margin:0;background:var(--fond);color:var(--texte);font:14px/1.45 -apple-system,system-ui,"Segoe UI",Cantarell,Ubuntu,sans-serif}',
    '.barre{display:flex;align-items:center;gap:10px;padding:12px 22px;border-bottom:1px solid var(--ligne)}',
    '.barre .marque{width:26px;height:26px}.barre .nom{font-weight:800;letter-spacing:.06em}',
    '.statut{margin-left:auto;display:flex;align-items:center;gap:6px;padding:4px 10px;border-radius:999px;background:var(--carte);border:1px solid var(--ligne);color:var(--doux);font-size:12.5px}',
    '.statut svg{width:16px;height:16px}',
    '.centre{max-width:760px;margin:0 auto;padding:34px 22px 40px}',
    '.tete{text-align:center}.tete .nuage{width:74px;height:74px;border-radius:50%;display:inline-flex;align-items:center;justify-content:center;background:var(--carte);border:1px solid var(--ligne)}',
    '.tete .nuage svg{width:38px;height:38px}.tete h1{font-size:22px;margin:14px 0 6px}.tete p{margin:0 auto;max-width:520px;color:var(--doux)}',
    '.actions{display:flex;justify-content:center;gap:10px;margin:20px 0 8px;flex-wrap:wrap}',
    'button{font:inherit;border:1px solid var(--ligne);background:var(--carte);color:var(--texte);border-radius:10px;padding:9px 16px;cursor:pointer;display:inline-flex;align-items:center;gap:8px}',
    'button.principal{background:var(--accent);border-color:var(--accent);color:#fff;font-weight:600}',
    'button:disabled{opacity:.6;cursor:default}button svg{width:16px;height:16px}',
    'button.tourne svg{animation:tourne 1s linear infinite}@keyframes tourne{to{transform:rotate(360deg)}}',
    '.auto{text-align:center;color:var(--doux);font-size:12.5px;margin:0}',
    '.erreur{margin:14px auto 0;max-width:560px;color:var(--erreur);text-align:center}.erreur:empty{display:none}',
    'h2{font-size:13px;text-transform:uppercase;letter-spacing:.05em;color:var(--doux);margin:30px 0 10px}',
    '.tuiles{display:grid;grid-template-columns:repeat(4,minmax(0,1fr));gap:10px}',
    '.tuile{flex-direction:column;align-items:flex-start;text-align:left;padding:12px;border-radius:12px}',
    '.tuile svg{width:30px;height:36px}.tuile b{font-size:14px}.tuile span{color:var(--doux);font-size:12px}',
    '.recents{list-style:none;margin:0;padding:0;border:1px solid var(--ligne);border-radius:12px;overflow:hidden;background:var(--carte)}',
    '.recents:empty{display:none}.recents li+li{border-top:1px solid var(--ligne)}',
    '.recent{width:100%;border:0;border-radius:0;background:none;padding:10px 14px;text-align:left}',
    '.recent svg{width:24px;height:30px;flex:none}.recent .quoi{flex:1;min-width:0;display:flex;flex-direction:column}',
    '.recent .quoi b,.recent .quoi span{white-space:nowrap;overflow:hidden;text-overflow:ellipsis}.recent .quoi span,.recent .quand{color:var(--doux);font-size:12.5px}',
    '.vide{color:var(--doux);margin:0}',
    '.info{display:flex;gap:8px;align-items:flex-start;margin-top:34px;color:var(--doux);font-size:12.5px}.info svg{flex:none;width:16px;height:16px;margin-top:2px}'
  ].join('\n');

  var NS = 'http://www.w3.org/2000/svg';
  function svg(vue, formes) {
    var s = document.createElementNS(NS, 'svg');
    s.setAttribute('viewBox', vue);
    s.setAttribute('aria-hidden', 'true');
    formes.forEach(function (f) {
      var n = document.createElementNS(NS, f[0]);
      Object.keys(f[1]).forEach(function (k) { n.setAttribute(k, f[1][k]); });
      if (f[2]) n.textContent = f[2];
      s.appendChild(n);
    });
    return s;
  }
  var trait = { fill: 'none', stroke: 'currentColor', 'stroke-width': 1.8, 'stroke-linecap': 'round', 'stroke-linejoin': 'round' };
  function avec(o) { var r = {}; Object.keys(trait).forEach(function (k) { r[k] = trait[k]; }); Object.keys(o).forEach(function (k) { r[k] = o[k]; }); return r; }
  function nuageBarre() {
    return svg('0 0 24 24', [
      ['path', avec({ d: 'M7 18h10a4 4 0 0 0 .6-7.95A6 6 0 0 0 6.2 9.1 4.5 4.5 0 0 0 7 18z' })],
      ['path', avec({ d: 'M4 4l16 16' })]
    ]);
  }
  function marque() {
    return svg('0 0 32 32', [
      ['rect', { x: 1, y: 1, width: 30, height: 30, rx: 8, fill: '#5F62F0' }],
      ['path', { d: 'M9 10h14L9 22h14', fill: 'none', stroke: '#fff', 'stroke-width': 3.2, 'stroke-linecap': 'round', 'stroke-linejoin': 'round' }]
    ]);
  }
  var COULEURS = { docx: '#2B6CDF', doc: '#2B6CDF', odt: '#2B6CDF', rtf: '#2B6CDF', xlsx: '#1E9A5A', xls: '#1E9A5A', ods: '#1E9A5A', csv: '#1E9A5A', pptx: '#E0612F', ppt: '#E0612F', odp: '#E0612F', pdf: '#D93A3A', txt: '#7A7F95', md: '#7A7F95' };
  function iconeFichier(ext) {
    ext = String(ext || '').toLowerCase();
    return svg('0 0 30 36', [
      ['path', { d: 'M3 2h16l8 8v24H3z', fill: 'currentColor', opacity: '.12' }],
      ['path', { d: 'M3 2h16l8 8v24H3z M19 2v8h8', fill: 'none', stroke: 'currentColor', 'stroke-width': 1.4, 'stroke-linejoin': 'round', opacity: '.6' }],
      ['rect', { x: 1, y: 19, width: 24, height: 10, rx: 2, fill: COULEURS[ext] || '#5F62F0' }],
      ['text', { x: 13, y: 26.8, 'font-size': 7, 'font-weight': 700, fill: '#fff', 'text-anchor': 'middle', 'font-family': 'sans-serif' }, ext.slice(0, 4).toUpperCase()]
    ]);
  }
  function symboleReessai() {
    return svg('0 0 24 24', [['path', avec({ d: 'M20 11a8 8 0 1 0-2.3 5.7M20 4v7h-7' })]]);
  }
  function symboleInfo() {
    return svg('0 0 24 24', [['circle', avec({ cx: 12, cy: 12, r: 9 })], ['path', avec({ d: 'M12 11v5M12 8h.01' })]]);
  }

  function el(tag, classe, texte) {
    var n = document.createElement(tag);
    if (classe) n.className = classe;
    if (texte != null) n.textContent = texte;
    return n;
  }

  // ---- screen --------------------------------------------------------------------------------

  var racine = document.getElementById('racine');
  var style = document.createElement('style');
  style.textContent = STYLE;
  document.head.appendChild(style);
  document.documentElement.lang = langue;
  document.title = t.ohlTitreFenetre;

  var clair = window.matchMedia ? window.matchMedia('(prefers-color-scheme: light)') : null;
  function suivreTheme() { document.documentElement.classList.toggle('clair', !!(clair && clair.matches)); }
  suivreTheme();
  if (clair) {
    if (clair.addEventListener) clair.addEventListener('change', suivreTheme);
    else if (clair.addListener) clair.addListener(suivreTheme);
  }

  var barre = el('div', 'barre');
  var m = marque(); m.setAttribute('class', 'marque');
  barre.appendChild(m);
  barre.appendChild(el('span', 'nom', 'ZIZUZE'));
  var statut = el('span', 'statut');
  statut.appendChild(nuageBarre());
  statut.appendChild(el('span', null, t.oeHorsLigne));
  barre.appendChild(statut);
  racine.appendChild(barre);

  var centre = racine.appendChild(el('main', 'centre'));
  var tete = centre.appendChild(el('div', 'tete'));
  tete.appendChild(el('div', 'nuage')).appendChild(nuageBarre());
  tete.appendChild(el('h1', null, t.ohlTitre));
  tete.appendChild(el('p', null, t.ohlRassure));

  var actions = centre.appendChild(el('div', 'actions'));
  var boutonReessai = actions.appendChild(el('button', 'principal reessayer'));
  boutonReessai.type = 'button';
  boutonReessai.appendChild(symboleReessai());
  boutonReessai.appendChild(el('span', null, t.ohlReessayer));
  var boutonOuvrir = actions.appendChild(el('button', 'ouvrir', t.ohlOuvrirOrdi));
  boutonOuvrir.type = 'button';
  centre.appendChild(el('p', 'auto', t.ohlReessaiAuto));
  var ligneErreur = centre.appendChild(el('p', 'erreur'));
  ligneErreur.setAttribute('role', 'alert');

  centre.appendChild(el('h2', null, t.ohlNouveau));
  var tuiles = centre.appendChild(el('div', 'tuiles'));
  [['docx', 'Word', t.dpViergeDocx], ['xlsx', 'Excel', t.dpViergeXlsx],
   ['pptx', 'PowerPoint', t.dpViergePptx], ['txt', t.ohlTexte, t.ohlTexteAide]].forEach(function (tu) {
    var b = tuiles.appendChild(el('button', 'tuile'));
    b.type = 'button';
    b.dataset.ext = tu[0];
    b.appendChild(iconeFichier(tu[0]));
    b.appendChild(el('b', null, tu[1]));
    b.appendChild(el('span', null, tu[2]));
    b.addEventListener('click', function () { agir(function () { return nouveau(tu[0]); }); });
  });

  centre.appendChild(el('h2', null, t.ohlRecents));
  var listeRecents = centre.appendChild(el('ul', 'recents'));
  var videRecents = centre.appendChild(el('p', 'vide'));

  var info = centre.appendChild(el('div', 'info'));
  info.appendChild(symboleInfo());
  info.appendChild(el('span', null, t.ohlRetourInternet));

  // ---- recent documents ----------------------------------------------------------------------

  function deuxChiffres(n) { return (n < 10 ? '0' : '') + n; }
  function memeJour(a, b) {
    return a.getFullYear() === b.getFullYear() && a.getMonth() === b.getMonth() && a.getDate() === b.getDate();
  }
  function dateRecente(ms) {
    var d = new Date(ms);
    var maintenant = new Date();
    if (memeJour(d, maintenant)) {
      var heure;
      try {
        heure = new Intl.DateTimeFormat(locale, { hour: '2-digit', minute: '2-digit' }).format(d);
      } catch (e) {
        heure = deuxChiffres(d.getHours()) + ':' + deuxChiffres(d.getMinutes());
      }
      return t.ohlAujourdhui.replace('{h}', heure);
    }
    var hier = new Date(maintenant.getFullYear(), maintenant.getMonth(), maintenant.getDate() - 1);
    if (memeJour(d, hier)) return t.ohlHier;
    var o = { day: 'numeric', month: 'short' };
    if (d.getFullYear() !== maintenant.getFullYear()) o.year = 'numeric';
    try { return new Intl.DateTimeFormat(locale, o).format(d); } catch (e) { return d.toDateString(); }
  }

  function entreeValide(e) {
    return e && typeof e === 'object' && typeof e.id === 'string' && typeof e.nom === 'string' &&
      typeof e.dossier === 'string' && typeof e.date === 'number' && isFinite(e.date) && typeof e.ext === 'string';
  }

  function montrerRecents(liste) {
    listeRecents.textContent = '';
    liste.forEach(function (r) {
      var li = listeRecents.appendChild(el('li'));
      var b = li.appendChild(el('button', 'recent'));
      b.type = 'button';
      b.dataset.id = r.id;
      b.appendChild(iconeFichier(r.ext));
      var quoi = b.appendChild(el('span', 'quoi'));
      quoi.appendChild(el('b', null, r.nom)).title = r.nom;
      quoi.appendChild(el('span', null, r.dossier)).title = r.dossier;
      b.appendChild(el('span', 'quand', dateRecente(r.date)));
      b.addEventListener('click', function () {
        agir(function () { return invoquer('ohl_ouvrir_recent', { id: r.id }); });
      });
    });
    videRecents.textContent = liste.length ? '' : t.ohlRecentsVide;
  }

  function chargerRecents() {
    if (!pont()) { montrerRecents([]); return Promise.resolve(); }
    return invoquer('ohl_recents').then(function (liste) {
      montrerRecents(Array.isArray(liste) ? liste.filter(entreeValide) : []);
    }, function (e) {
      console.error('[hors-ligne] documents récents illisibles', e);
      montrerRecents([]);
    });
  }

  // ---- actions -------------------------------------------------------------------------------

  function agir(action) {
    if (!pont()) return;
    ligneErreur.textContent = '';
    Promise.resolve().then(action).then(function () {
      return chargerRecents();
    }, function (e) {
      console.error('[hors-ligne] ouverture impossible', e);
      ligneErreur.textContent = t.oeFichierPcIllisible;
    });
  }

  function lireModele(l, ext) {
    return fetch('modeles/' + l + '/vierge.' + ext).then(function (r) {
      if (!r.ok) throw new Error('modèle introuvable : ' + l + '/vierge.' + ext);
      return r.arrayBuffer();
    });
  }

  function nouveau(ext) {
    if (ext === 'txt') {
      return invoquer('ohl_nouveau', new ArrayBuffer(0),
        { headers: { 'x-brenza-nom': encodeURIComponent(t.ohlTexte + '.txt') } });
    }
    var nom = { docx: t.dpNomDocument, xlsx: t.dpNomClasseur, pptx: t.dpNomPresentation }[ext] + '.' + ext;
    return lireModele(langue, ext).catch(function () { return lireModele('fr', ext); }).then(function (octets) {
      return invoquer('ohl_nouveau', octets, { headers: { 'x-brenza-nom': encodeURIComponent(nom) } });
    });
  }

  boutonOuvrir.addEventListener('click', function () {
    agir(function () { return invoquer('ohl_ouvrir_fichier'); });
  });

  // ---- retry ---------------------------------------------------------------------------------

  var enCours = null;      // the one retry running, shared by the button and the loop
  var minuteur = null;
  var boucleEnCours = false;
  var echecs = 0;
  var joignable = false;

  function reessayer() {
    if (enCours) return Promise.resolve(false);
    if (!pont()) return Promise.resolve(false);
    boutonReessai.disabled = true;
    boutonReessai.classList.add('tourne');
    enCours = invoquer('ohl_reessayer').then(function (r) {
      return r === true;
    }, function (e) {
      console.error('[hors-ligne] réessai impossible', e);
      return false;
    }).then(function (ok) {
      enCours = null;
      boutonReessai.disabled = false;
      boutonReessai.classList.remove('tourne');
      if (ok) {
        joignable = true;
        if (minuteur) { clearTimeout(minuteur); minuteur = null; }
      }
      return ok;
    });
    return enCours;
  }

  function planifier(ms) {
    if (minuteur) clearTimeout(minuteur);
    minuteur = setTimeout(tourDeBoucle, ms);
  }

  function tourDeBoucle() {
    minuteur = null;
    if (joignable || boucleEnCours) return;
    boucleEnCours = true;
    (enCours || reessayer()).then(function (ok) {
      boucleEnCours = false;
      if (ok || joignable) return;
      echecs++;
      planifier(echecs === 1 ? 10000 : echecs === 2 ? 15000 : 30000);
    });
  }

  boutonReessai.addEventListener('click', function () { reessayer(); });

  window.addEventListener('online', function () {
    if (joignable) return;
    if (minuteur) { clearTimeout(minuteur); minuteur = null; }
    tourDeBoucle();
  });

  // The application sends the main window elsewhere with this event: stay on this page.
  window.addEventListener('zizuze:aller', function (ev) { ev.preventDefault(); });

  window.addEventListener('focus', function () { chargerRecents(); });

  chargerRecents();
  planifier(5000);
})();
