// Offline editor: edits a file of the computer in an office window while the site cannot be
// reached. Text files are edited here; the office formats are not editable offline yet.
(function () {
  'use strict';

  // ---- contract helpers (pure) ---------------------------------------------------------------

  var CLES_POS = ['page', 'total', 'zoom', 'defil', 'ligne', 'colonne', 'feuille', 'cellule', 'diapo', 'temps', 'lecture'];
  var CELLULE = /^[A-Z]{1,3}[1-9][0-9]{0,6}$/;
  var ENTIER = /^-?[0-9]{1,9}$/;

  // "pos" of the address: at most 12 "key:value" pairs; anything malformed is dropped.
  function lirePos(texte) {
    var pos = {};
    if (typeof texte !== 'string' || texte === '') return pos;
    texte.split(',').slice(0, 12).forEach(function (paire) {
      var i = paire.indexOf(':');
      if (i <= 0) return;
      var cle = paire.slice(0, i), valeur = paire.slice(i + 1);
      if (CLES_POS.indexOf(cle) < 0) return;
      if (cle === 'cellule') {
        if (CELLULE.test(valeur)) pos.cellule = valeur;
      } else if (ENTIER.test(valeur)) {
        pos[cle] = Number(valeur);
      }
    });
    return pos;
  }

  // Position sent to the application: known keys, whole numbers below 1e9; null when empty.
  function positionPropre(pos) {
    if (!pos || typeof pos !== 'object') return null;
    var sortie = {}, n = 0;
    CLES_POS.forEach(function (cle) {
      var v = pos[cle];
      if (cle === 'cellule') {
        if (typeof v === 'string' && CELLULE.test(v)) { sortie.cellule = v; n++; }
      } else if (typeof v === 'number' && isFinite(v)) {
        var r = Math.round(v);
        if (Math.abs(r) < 1000000000) { sortie[cle] = r; n++; }
      }
    });
    return n ? sortie : null;
  }

  function octetsDe(reponse) {
    if (reponse instanceof Uint8Array) return reponse;
    if (reponse && typeof reponse.byteLength === 'number' && typeof reponse.slice === 'function' && !Array.isArray(reponse)) {
      return ArrayBuffer.isView(reponse)
        ? new Uint8Array(reponse.buffer, reponse.byteOffset, reponse.byteLength)
        : new Uint8Array(reponse);
    }
    if (Array.isArray(reponse)) return Uint8Array.from(reponse);
    throw new Error('réponse de la pelto illisible');
  }

  // Answer of office_prendre_fichier_pc: name length (4 bytes, little-endian), name, file.
  function lireFichierPc(reponse) {
    var o = octetsDe(reponse);
    if (o.length < 4) throw new Error('réponse de la pelto tronquée');
    var n = (o[0] | (o[1] << 8) | (o[2] << 16)) + o[3] * 16777216;
    if (n > o.length - 4) throw new Error('réponse de la pelto tronquée');
    return {
      nom: new TextDecoder('utf-8').decode(o.subarray(4, 4 + n)),
      octets: o.slice(4 + n)
    };
  }

  function titreImpression(nom) {
    var base = String(nom || '').replace(/\.[A-Za-z0-9]{1,5}$/, '').replace(/[\\/:*?"<>|\r\n]/g, '_');
    return (base || 'Document') + '.pdf';
  }

  function versionAuMoins(version, minimum) {
    var a = String(version || '').trim().replace(/^v/, '').split(/[-+]/)[0].split('.');
    var b = minimum.split('.');
    for (var i = 0; i < Math.max(a.length, b.length); i++) {
      var x = parseInt(a[i] || '0', 10) || 0, y = parseInt(b[i] || '0', 10) || 0;
      if (x !== y) return x > y;
    }
    return true;
  }

  // Windows-1252 for legacy text files: the 0x80-0x9F block differs from Latin-1.
  var CP1252 = [0x20AC, null, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, null, 0x017D, null,
    null, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, null, 0x017E, 0x0178];

  function encoderCp1252(texte) {
    var sortie = new Uint8Array(texte.length);
    for (var i = 0; i < texte.length; i++) {
      var c = texte.charCodeAt(i);
      if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) { sortie[i] = c; continue; }
      var j = CP1252.indexOf(c);
      if (j < 0) return null;
      sortie[i] = 0x80 + j;
    }
    return sortie;
  }

  function decoderCp1252(octets) {
    var s = '';
    for (var i = 0; i < octets.length; i++) {
      var b = octets[i];
      s += String.fromCharCode(b >= 0x80 && b < 0xA0 ? (CP1252[b - 0x80] || b) : b);
    }
    return s;
  }

  // Text file: keeps its encoding, byte-order mark and line endings across a save.
  function lireTexte(octets) {
    var bom = octets.length >= 3 && octets[0] === 0xEF && octets[1] === 0xBB && octets[2] === 0xBF;
    var texte, codage = 'utf-8';
    try {
      texte = new TextDecoder('utf-8', { fatal: true }).decode(bom ? octets.subarray(3) : octets);
    } catch (e) {
      texte = decoderCp1252(octets);
      codage = 'windows-1252';
    }
    var crlf = /\r\n/.test(texte);
    return { texte: texte.replace(/\r\n/g, '\n'), codage: codage, bom: bom, crlf: crlf };
  }

  function ecrireTexte(texte, forme) {
    if (forme.crlf) texte = texte.replace(/\r?\n/g, '\r\n');
    if (forme.codage === 'windows-1252') {
      var legacy = encoderCp1252(texte);
      if (legacy) return legacy;
      // A character the old code page cannot hold: UTF-8 with a mark, so nothing is lost.
      forme.codage = 'utf-8';
      forme.bom = true;
    }
    var u = new TextEncoder().encode(texte);
    if (!forme.bom) return u;
    var avec = new Uint8Array(u.length + 3);
    avec.set([0xEF, 0xBB, 0xBF]);
    avec.set(u, 3);
    return avec;
  }

  // A plain PDF of the text (Helvetica, A4), for the application's print panel.
  function pdfTexte(titre, texte) {
    var largeurMax = 86, parPage = 52;
    var lignes = [];
    texte.split('\n').forEach(function (l) {
      l = l.replace(/\t/g, '    ');
      while (l.length > largeurMax) {
        var coupe = l.lastIndexOf(' ', largeurMax);
        if (coupe <= 0) coupe = largeurMax;
        lignes.push(l.slice(0, coupe));
        l = l.slice(coupe).replace(/^ /, '');
      }
      lignes.push(l);
    });
    function ansi(s) {
      var r = '';
      for (var i = 0; i < s.length; i++) {
        var c = s.charCodeAt(i);
        var b = (c >= 0x20 && c < 0x7F) || (c >= 0xA0 && c <= 0xFF) ? c : CP1252.indexOf(c) >= 0 ? 0x80 + CP1252.indexOf(c) : 0x3F;
        var ch = String.fromCharCode(b);
        r += ch === '(' || ch === ')' || ch === '\\' ? '\\' + ch : ch;
      }
      return r;
    }
    var pages = [];
    for (var p = 0; p < Math.max(1, Math.ceil(lignes.length / parPage)); p++) pages.push(lignes.slice(p * parPage, (p + 1) * parPage));
    var objets = [];
    objets[1] = '<< /Type /Catalog /Pages 2 0 R >>';
    objets[3] = '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>';
    objets[4] = '<< /Title (' + ansi(titre) + ') /Producer (ZIZUZE) >>';
    var kids = [];
    pages.forEach(function (ls, i) {
      var page = 5 + i * 2, contenu = page + 1;
      kids.push(page + ' 0 R');
      var flux = 'BT /F1 11 Tf 14 TL 56 786 Td\n' + ls.map(function (l) { return '(' + ansi(l) + ') Tj T*'; }).join('\n') + '\nET';
      objets[page] = '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 3 0 R >> >> /Contents ' + contenu + ' 0 R >>';
      objets[contenu] = '<< /Length ' + flux.length + ' >>\nstream\n' + flux + '\nendstream';
    });
    objets[2] = '<< /Type /Pages /Kids [' + kids.join(' ') + '] /Count ' + pages.length + ' >>';
    var pdf = '%PDF-1.4\n%\xE2\xE3\xCF\xD3\n', decalages = [];
    for (var k = 1; k < objets.length; k++) {
      decalages[k] = pdf.length;
      pdf += k + ' 0 obj\n' + objets[k] + '\nendobj\n';
    }
    var xref = pdf.length;
    pdf += 'xref\n0 ' + objets.length + '\n0000000000 65535 f \n';
    for (var m = 1; m < objets.length; m++) pdf += ('000000000' + decalages[m]).slice(-10) + ' 00000 n \n';
    pdf += 'trailer\n<< /Size ' + objets.length + ' /Root 1 0 R /Info 4 0 R >>\nstartxref\n' + xref + '\n%%EOF\n';
    var octets = new Uint8Array(pdf.length);
    for (var q = 0; q < pdf.length; q++) octets[q] = pdf.charCodeAt(q) & 0xFF;
    return octets;
  }

  window.OeContrat = {
    lirePos: lirePos, positionPropre: positionPropre, lireFichierPc: lireFichierPc,
    titreImpression: titreImpression, versionAuMoins: versionAuMoins,
    lireTexte: lireTexte, ecrireTexte: ecrireTexte, pdfTexte: pdfTexte
  };

  // ---- texts ---------------------------------------------------------------------------------

  var LANGUES = ['fr', 'en', 'es', 'it', 'de'];
  var TEXTES = {
    fr: {
      ohlConnexionRevenue: 'Connexion revenue', ohlRetourAide: 'Ton document reste ouvert tel quel.',
      ohlOuvrirZizuze: 'Ouvrir ZIZUZE', ohlPlusTard: 'Plus tard',
      oePeltoAMettreAJour: 'Mets à jour l’application ZIZUZE pour enregistrer ce fichier sur ton ordinateur.',
      oeQuitter: 'Tu as des modifications non enregistrées.',
      oeFermerQuandMeme: 'Tu as des modifications non enregistrées. Fermer quand même ?',
      fpPieceJointeLong: 'Pièce jointe · pas encore enregistrée sur ton PC',
      fpLectureSeuleLong: 'Lecture seule · enregistre une copie',
      oeFichierPcIllisible: 'Ce fichier n’a pas pu être lu sur ton ordinateur : il a peut-être été déplacé, supprimé ou verrouillé par un autre logiciel. Rouvre-le depuis l’explorateur.',
      oeHorsLigne: 'Hors ligne', enLigne: 'En ligne', enregistrer: 'Enregistrer', enregistrerSous: 'Enregistrer sous…',
      copie: 'Enregistrer une copie', imprimer: 'Imprimer', auto: 'Enregistrement automatique',
      enregistre: 'Enregistré', enregistrement: 'Enregistrement…', modifie: 'Modifications non enregistrées',
      copieFaite: 'Copie enregistrée : {n}', echec: 'Enregistrement impossible : {e}',
      formatPasEncore: 'Ce format ne peut pas encore être modifié hors ligne. Ton fichier n’a pas été touché : il s’ouvrira dans l’éditeur de ZIZUZE dès que tu retrouves internet.',
      formatsTexte: 'Hors ligne, seuls les fichiers texte (.txt, .md, .csv…) se modifient pour l’instant.',
      fermer: 'Fermer', fermerSansEnregistrer: 'Fermer sans enregistrer', annuler: 'Annuler',
      impressionVieille: 'Mets à jour l’application ZIZUZE pour imprimer.', impressionEchec: 'Impression impossible : {e}',
      messagerieFermee: 'Messagerie fermée', rouvrir: 'Rouvrir', retour: 'Retour à la ligne', taille: 'Taille du texte'
    },
    en: {
      ohlConnexionRevenue: 'Connection restored', ohlRetourAide: 'Your document stays open as it is.',
      ohlOuvrirZizuze: 'Open ZIZUZE', ohlPlusTard: 'Later',
      oePeltoAMettreAJour: 'Update the ZIZUZE app to save this file on your computer.',
      oeQuitter: 'You have unsaved changes.',
      oeFermerQuandMeme: 'You have unsaved changes. Close anyway?',
      fpPieceJointeLong: 'Attachment · not saved on your computer yet',
      fpLectureSeuleLong: 'Read-only · save a copy',
      oeFichierPcIllisible: 'This file could not be read on your computer: it may have been moved, deleted or locked by another program. Open it again from File Explorer.',
      oeHorsLigne: 'Offline', enLigne: 'Online', enregistrer: 'Save', enregistrerSous: 'Save as…',
      copie: 'Save a copy', imprimer: 'Print', auto: 'Autosave',
      enregistre: 'Saved', enregistrement: 'Saving…', modifie: 'Unsaved changes',
      copieFaite: 'Copy saved: {n}', echec: 'Could not save: {e}',
      formatPasEncore: 'This format cannot be edited offline yet. Your file has not been touched: it will open in the ZIZUZE editor as soon as you are back online.',
      formatsTexte: 'Offline, only text files (.txt, .md, .csv…) can be edited for now.',
      fermer: 'Close', fermerSansEnregistrer: 'Close without saving', annuler: 'Cancel',
      impressionVieille: 'Update the ZIZUZE app to print.', impressionEchec: 'Could not print: {e}',
      messagerieFermee: 'Messaging closed', rouvrir: 'Reopen', retour: 'Wrap lines', taille: 'Text size'
    },
    es: {
      ohlConnexionRevenue: 'Conexión recuperada', ohlRetourAide: 'Tu documento sigue abierto tal cual.',
      ohlOuvrirZizuze: 'Abrir ZIZUZE', ohlPlusTard: 'Más tarde',
      oePeltoAMettreAJour: 'Actualiza la aplicación ZIZUZE para guardar este archivo en tu ordenador.',
      oeQuitter: 'Tienes cambios sin guardar.',
      oeFermerQuandMeme: 'Tienes cambios sin guardar. ¿Cerrar de todos modos?',
      fpPieceJointeLong: 'Archivo adjunto · aún no guardado en tu ordenador',
      fpLectureSeuleLong: 'Solo lectura · guarda una copia',
      oeFichierPcIllisible: 'No se pudo leer este archivo en tu ordenador: puede que se haya movido, eliminado o que otro programa lo tenga bloqueado. Vuelve a abrirlo desde el Explorador de archivos.',
      oeHorsLigne: 'Sin conexión', enLigne: 'Conectado', enregistrer: 'Guardar', enregistrerSous: 'Guardar como…',
      copie: 'Guardar una copia', imprimer: 'Imprimir', auto: 'Guardado automático',
      enregistre: 'Guardado', enregistrement: 'Guardando…', modifie: 'Cambios sin guardar',
      copieFaite: 'Copia guardada: {n}', echec: 'No se pudo guardar: {e}',
      formatPasEncore: 'Este formato aún no se puede editar sin conexión. Tu archivo no se ha tocado: se abrirá en el editor de ZIZUZE en cuanto recuperes internet.',
      formatsTexte: 'Sin conexión, por ahora solo se editan archivos de texto (.txt, .md, .csv…).',
      fermer: 'Cerrar', fermerSansEnregistrer: 'Cerrar sin guardar', annuler: 'Cancelar',
      impressionVieille: 'Actualiza la aplicación ZIZUZE para imprimir.', impressionEchec: 'No se pudo imprimir: {e}',
      messagerieFermee: 'Mensajería cerrada', rouvrir: 'Reabrir', retour: 'Ajustar líneas', taille: 'Tamaño del texto'
    },
    it: {
      ohlConnexionRevenue: 'Connessione tornata', ohlRetourAide: 'Il tuo documento resta aperto così com’è.',
      ohlOuvrirZizuze: 'Apri ZIZUZE', ohlPlusTard: 'Più tardi',
      oePeltoAMettreAJour: 'Aggiorna l’app ZIZUZE per salvare questo file sul tuo computer.',
      oeQuitter: 'Hai modifiche non salvate.',
      oeFermerQuandMeme: 'Hai modifiche non salvate. Chiudere comunque?',
      fpPieceJointeLong: 'Allegato · non ancora salvato sul tuo computer',
      fpLectureSeuleLong: 'Sola lettura · salva una copia',
      oeFichierPcIllisible: 'Impossibile leggere questo file sul tuo computer: potrebbe essere stato spostato, eliminato o bloccato da un altro programma. Riaprilo da Esplora file.',
      oeHorsLigne: 'Offline', enLigne: 'Online', enregistrer: 'Salva', enregistrerSous: 'Salva con nome…',
      copie: 'Salva una copia', imprimer: 'Stampa', auto: 'Salvataggio automatico',
      enregistre: 'Salvato', enregistrement: 'Salvataggio…', modifie: 'Modifiche non salvate',
      copieFaite: 'Copia salvata: {n}', echec: 'Impossibile salvare: {e}',
      formatPasEncore: 'Questo formato non si può ancora modificare offline. Il tuo file non è stato toccato: si aprirà nell’editor di ZIZUZE appena ritrovi internet.',
      formatsTexte: 'Offline, per ora si modificano solo i file di testo (.txt, .md, .csv…).',
      fermer: 'Chiudi', fermerSansEnregistrer: 'Chiudi senza salvare', annuler: 'Annulla',
      impressionVieille: 'Aggiorna l’app ZIZUZE per stampare.', impressionEchec: 'Impossibile stampare: {e}',
      messagerieFermee: 'Messaggistica chiusa', rouvrir: 'Riapri', retour: 'A capo automatico', taille: 'Dimensione del testo'
    },
    de: {
      ohlConnexionRevenue: 'Verbindung wieder da', ohlRetourAide: 'Dein Dokument bleibt unverändert geöffnet.',
      ohlOuvrirZizuze: 'ZIZUZE öffnen', ohlPlusTard: 'Später',
      oePeltoAMettreAJour: 'Aktualisiere die ZIZUZE-App, um diese Datei auf deinem Computer zu speichern.',
      oeQuitter: 'Du hast ungespeicherte Änderungen.',
      oeFermerQuandMeme: 'Du hast ungespeicherte Änderungen. Trotzdem schließen?',
      fpPieceJointeLong: 'Anhang · noch nicht auf deinem Computer gespeichert',
      fpLectureSeuleLong: 'Schreibgeschützt · speichere eine Kopie',
      oeFichierPcIllisible: 'Diese Datei konnte auf deinem Computer nicht gelesen werden: Sie wurde vielleicht verschoben, gelöscht oder von einem anderen Programm gesperrt. Öffne sie erneut über den Explorer.',
      oeHorsLigne: 'Offline', enLigne: 'Online', enregistrer: 'Speichern', enregistrerSous: 'Speichern unter…',
      copie: 'Kopie speichern', imprimer: 'Drucken', auto: 'Automatisch speichern',
      enregistre: 'Gespeichert', enregistrement: 'Wird gespeichert…', modifie: 'Ungespeicherte Änderungen',
      copieFaite: 'Kopie gespeichert: {n}', echec: 'Speichern nicht möglich: {e}',
      formatPasEncore: 'Dieses Format lässt sich offline noch nicht bearbeiten. Deine Datei wurde nicht verändert: Sie öffnet sich im ZIZUZE-Editor, sobald du wieder online bist.',
      formatsTexte: 'Offline lassen sich vorerst nur Textdateien (.txt, .md, .csv…) bearbeiten.',
      fermer: 'Schließen', fermerSansEnregistrer: 'Ohne Speichern schließen', annuler: 'Abbrechen',
      impressionVieille: 'Aktualisiere die ZIZUZE-App, um zu drucken.', impressionEchec: 'Drucken nicht möglich: {e}',
      messagerieFermee: 'Nachrichten geschlossen', rouvrir: 'Wieder öffnen', retour: 'Zeilenumbruch', taille: 'Textgröße'
    }
  };

  function stockageLire(cle) {
    try { return window.localStorage.getItem(cle); } catch (e) { return null; }
  }
  function stockageEcrire(cle, valeur) {
    try {
      if (valeur == null) window.localStorage.removeItem(cle);
      else window.localStorage.setItem(cle, valeur);
      return true;
    } catch (e) { return false; }
  }
  function stockageJson(cle) {
    try { var v = JSON.parse(stockageLire(cle)); return v && typeof v === 'object' ? v : {}; } catch (e) { return {}; }
  }

  function choisirLangue() {
    var memoire = stockageLire('zizuze.langue');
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
  document.documentElement.lang = langue;

  function pont() {
    var p = window.__ZIZUZE__;
    return p && typeof p.invoke === 'function' ? p : null;
  }
  function invoquer(nom, args, options) {
    var p = pont();
    if (!p) return Promise.reject('pelto absente');
    return Promise.resolve().then(function () { return p.invoke(nom, args, options); });
  }
  function texteErreur(e) {
    if (e == null) return '';
    if (typeof e === 'string') return e;
    return e.message ? String(e.message) : String(e);
  }
  function entete(nom) { return { headers: { 'x-brenza-nom': encodeURIComponent(nom) } }; }
  function tampon(octets) {
    return octets.buffer.byteLength === octets.byteLength ? octets.buffer : octets.slice().buffer;
  }

  // ---- page state ----------------------------------------------------------------------------

  window.__oeCopieLocale = true;

  var requete = new URLSearchParams(window.location.search);
  var tmp = requete.get('tmp');
  var provisoire = tmp === 'pj' || tmp === 'ls' ? tmp : null;
  var posInitiale = lirePos(requete.get('pos'));
  var reprise = requete.get('reprise') === '1';

  var FORMATS_TEXTE = ['txt', 'text', 'md', 'markdown', 'csv', 'tsv', 'log', 'json'];

  var doc = null;           // { nom, ext, forme, empreinte }
  var modifie = false;
  var version = 0;          // grows with every change
  var enregistrement = null;
  var minuteurAuto = null;
  var minuteurPosition = null;
  var positionRefusee = false;
  var derniereEnvoyee = null;
  var editeur = null;       // the text area, for text files
  var messagerieOuverte = true;

  var racine = document.getElementById('racine');
  function el(tag, classe, texte) {
    var n = document.createElement(tag);
    if (classe) n.className = classe;
    if (texte != null) n.textContent = texte;
    return n;
  }
  function bouton(texte, classe, action) {
    var b = el('button', classe, texte);
    b.type = 'button';
    b.addEventListener('click', action);
    return b;
  }

  var barre = el('header', 'barre');
  var titre = barre.appendChild(el('span', 'nom'));
  var statut = barre.appendChild(el('span', 'statut'));
  statut.setAttribute('role', 'status');
  var outils = barre.appendChild(el('span', 'outils'));
  var badge = barre.appendChild(el('span', 'messagerie'));
  var enLigne = barre.appendChild(el('span', 'reseau'));
  var avis = el('div', 'avis');
  avis.hidden = true;
  avis.setAttribute('role', 'alert');
  var corps = el('main', 'corps');

  function montrerStatut(texte, classe) {
    statut.textContent = texte || '';
    statut.className = 'statut' + (classe ? ' ' + classe : '');
  }
  function statutRepos() {
    if (provisoire) montrerStatut(provisoire === 'pj' ? t.fpPieceJointeLong : t.fpLectureSeuleLong, 'provisoire');
    else montrerStatut(modifie ? t.modifie : (doc ? t.enregistre : ''), modifie ? 'modifie' : '');
  }

  // ---- settings ------------------------------------------------------------------------------

  function reglageEnregistrement() {
    var r = stockageJson('zizuze.office.enregistrement');
    return r.mode === 'manuel' ? 'manuel' : 'auto';
  }
  function enAuto() { return !provisoire && reglageEnregistrement() === 'auto'; }
  function reglageAffichage() {
    var r = stockageJson('zizuze.office.affichage');
    var taille = typeof r.taille === 'number' && r.taille >= 10 && r.taille <= 32 ? r.taille : 15;
    return { taille: taille, retour: r.retour !== false };
  }
  function ecrireReglage(cle, valeur) {
    stockageEcrire(cle, JSON.stringify(valeur));
    window.dispatchEvent(new CustomEvent('zizuze:office-reglages', { detail: { cle: cle } }));
  }

  // ---- position and notes --------------------------------------------------------------------

  function positionCourante() {
    if (!editeur) return positionPropre(posInitiale);
    var avant = editeur.value.slice(0, editeur.selectionStart || 0).split('\n');
    return positionPropre({
      ligne: avant.length,
      colonne: avant[avant.length - 1].length + 1,
      defil: editeur.scrollTop,
      zoom: Math.round(reglageAffichage().taille / 15 * 100)
    });
  }

  function signalerPosition() {
    if (positionRefusee || !pont()) return;
    if (minuteurPosition) clearTimeout(minuteurPosition);
    minuteurPosition = setTimeout(function () {
      minuteurPosition = null;
      var position = positionCourante();
      var cle = JSON.stringify([position, modifie]);
      if (cle === derniereEnvoyee) return;
      derniereEnvoyee = cle;
      invoquer('document_position', { position: position, modifie: modifie }).catch(function (e) {
        positionRefusee = true;
        console.warn('[office] position non transmise', texteErreur(e));
      });
    }, 800);
  }

  function cleBrouillon() { return doc ? 'zizuze.office.brouillon:' + doc.nom + ':' + doc.empreinte : null; }
  function garderBrouillon() {
    if (!editeur || !modifie) return false;
    return stockageEcrire(cleBrouillon(), JSON.stringify({ texte: editeur.value, position: positionCourante() }));
  }
  function oublierBrouillon() {
    var cle = cleBrouillon();
    if (cle) stockageEcrire(cle, null);
    return Promise.resolve();
  }

  window.addEventListener('zizuze:document-noter', function (ev) {
    var d = ev.detail && typeof ev.detail === 'object' ? ev.detail : {};
    var brouillon = garderBrouillon();
    invoquer('document_note', {
      jeton: d.jeton, position: positionCourante(), modifie: modifie, brouillon: brouillon
    }).catch(function (e) { console.warn('[office] note du document refusée', texteErreur(e)); });
  });

  // ---- saving --------------------------------------------------------------------------------

  function contenu() { return ecrireTexte(editeur.value, doc.forme); }

  function echecEcriture(e) {
    var m = texteErreur(e);
    montrerStatut(/octets bruts/i.test(m) ? t.oePeltoAMettreAJour : t.echec.replace('{e}', m), 'erreur');
  }

  function enregistrer() {
    if (!editeur || !pont()) return Promise.resolve(false);
    if (enregistrement) return enregistrement.then(function () { return modifie ? enregistrer() : true; });
    if (minuteurAuto) { clearTimeout(minuteurAuto); minuteurAuto = null; }
    var v = version;
    var octets = tampon(contenu());
    montrerStatut(t.enregistrement, 'encours');
    var appel = provisoire
      ? invoquer('office_enregistrer_sous_pc', octets, entete(doc.nom))
      : invoquer('office_enregistrer_fichier_pc', octets);
    enregistrement = appel.then(function (reponse) {
      if (provisoire) {
        if (typeof reponse !== 'string' || reponse === '') { statutRepos(); return false; }
        doc.nom = reponse;
        provisoire = null;
        var adresse = new URL(window.location.href);
        adresse.searchParams.delete('tmp');
        try { history.replaceState(history.state, '', adresse.toString()); } catch (e) { /* stays as is */ }
        montrerTitre();
        montrerReglages();
      }
      if (version === v) { modifie = false; oublierBrouillon(); }
      statutRepos();
      signalerPosition();
      return true;
    }, function (e) {
      console.error('[office] enregistrement impossible', texteErreur(e));
      echecEcriture(e);
      return false;
    }).then(function (ok) { enregistrement = null; return ok; });
    return enregistrement;
  }

  function aChange() {
    version++;
    modifie = true;
    statutRepos();
    if (minuteurAuto) clearTimeout(minuteurAuto);
    minuteurAuto = enAuto() ? setTimeout(function () { minuteurAuto = null; if (modifie) enregistrer(); }, 30000) : null;
    signalerPosition();
  }

  // Copies and exports go through the general save panel on recent applications.
  var EXT_ANCIENNES = ['doc', 'docx', 'odt', 'rtf', 'xls', 'xlsx', 'ods', 'csv', 'ppt', 'pptx', 'odp', 'pdf', 'txt'];
  function telechargerDansLeNavigateur(octets, nom) {
    var a = document.createElement('a');
    a.href = URL.createObjectURL(new Blob([octets]));
    a.download = nom;
    document.body.appendChild(a);
    a.click();
    a.remove();
    setTimeout(function () { URL.revokeObjectURL(a.href); }, 60000);
    return Promise.resolve(nom);
  }
  function enregistrerCopie(octets, nom) {
    return invoquer('version_pelto').then(function (v) { return v; }, function () { return ''; }).then(function (v) {
      var ext = (nom.split('.').pop() || '').toLowerCase();
      if (versionAuMoins(v, '1.1.3')) {
        return invoquer('enregistrer_fichier_sous', octets, entete(nom)).catch(function (e) {
          if (/format non autoris|octets bruts/i.test(texteErreur(e))) return telechargerDansLeNavigateur(octets, nom);
          throw e;
        });
      }
      if (EXT_ANCIENNES.indexOf(ext) >= 0) return invoquer('enregistrer_document_local', octets, entete(nom));
      return telechargerDansLeNavigateur(octets, nom);
    });
  }

  function copier() {
    if (!editeur) return;
    enregistrerCopie(tampon(contenu()), doc.nom).then(function (nom) {
      if (typeof nom === 'string' && nom) montrerStatut(t.copieFaite.replace('{n}', nom), '');
    }, function (e) {
      console.error('[office] copie impossible', texteErreur(e));
      echecEcriture(e);
    });
  }

  // ---- printing ------------------------------------------------------------------------------

  function imprimer() {
    if (!editeur || !pont()) return;
    var nom = titreImpression(doc.nom);
    invoquer('imprimer_pdf', tampon(pdfTexte(nom.replace(/\.pdf$/, ''), editeur.value)), entete(nom)).catch(function (e) {
      var m = texteErreur(e);
      console.error('[office] impression impossible', m);
      montrerStatut(/not allowed|not found|unknown command|command imprimer_pdf/i.test(m)
        ? t.impressionVieille : t.impressionEchec.replace('{e}', m), 'erreur');
    });
  }
  window.addEventListener('zizuze:imprimer', imprimer);

  // ---- closing -------------------------------------------------------------------------------

  var dialogue = el('div', 'dialogue');
  dialogue.hidden = true;
  function demander(question, choix) {
    dialogue.textContent = '';
    var boite = dialogue.appendChild(el('div', 'boite'));
    boite.setAttribute('role', 'dialog');
    boite.appendChild(el('p', null, question));
    var rang = boite.appendChild(el('div', 'choix'));
    choix.forEach(function (c) {
      rang.appendChild(bouton(c[0], c[1], function () { dialogue.hidden = true; c[2](); })).dataset.choix = c[1];
    });
    dialogue.hidden = false;
    var principal = rang.querySelector('.principal') || rang.lastChild;
    principal.focus();
  }

  function fermer() {
    modifie = false;
    oublierBrouillon().then(function () {
      return invoquer('office_fermer');
    }).catch(function (e) { console.error('[office] fermeture impossible', texteErreur(e)); });
  }

  window.__oeFermer = function () {
    if (provisoire && (modifie || enregistrement)) {
      demander(t.oeFermerQuandMeme, [
        [t.annuler, 'annuler', function () {}],
        [t.fermerSansEnregistrer, 'fermer', fermer],
        [t.enregistrerSous, 'principal', function () { enregistrer().then(function (ok) { if (ok) fermer(); }); }]
      ]);
      return;
    }
    if (modifie) {
      demander(t.oeFermerQuandMeme, [
        [t.annuler, 'annuler', function () {}],
        [t.fermer, 'principal', fermer]
      ]);
      return;
    }
    fermer();
  };

  window.addEventListener('beforeunload', function (ev) {
    if (!modifie) return undefined;
    ev.preventDefault();
    ev.returnValue = t.oeQuitter;
    return t.oeQuitter;
  });

  window.addEventListener('keydown', function (ev) {
    if (!(ev.ctrlKey || ev.metaKey) || ev.altKey) return;
    var k = String(ev.key).toLowerCase();
    if (k === 'n' && pont()) { ev.preventDefault(); return; }
    if (k === 's') { ev.preventDefault(); enregistrer(); return; }
    if (k === 'p') { ev.preventDefault(); imprimer(); }
  });

  // ---- reachability watch --------------------------------------------------------------------

  var siteJoignable;        // undefined until the first answer
  var echecsSonde = 0;
  var minuteurSonde = null;
  var sondeEnCours = false;

  function appliquerJoignable(ok) {
    var avant = siteJoignable;
    siteJoignable = ok;
    enLigne.textContent = ok ? t.enLigne : t.oeHorsLigne;
    enLigne.className = 'reseau ' + (ok ? 'oui' : 'non');
    if (ok && avant !== true) avis.hidden = false;
    if (!ok) avis.hidden = true;
  }

  function planifierSonde(ms) {
    if (minuteurSonde) clearTimeout(minuteurSonde);
    minuteurSonde = setTimeout(sonder, ms);
  }

  function sonder() {
    minuteurSonde = null;
    if (window.__oeCopieLocale !== true || sondeEnCours) return;
    sondeEnCours = true;
    invoquer('ohl_site_joignable').then(function (r) { return r === true; }, function (e) {
      console.warn('[office] sonde de la connexion impossible', texteErreur(e));
      return false;
    }).then(function (ok) {
      sondeEnCours = false;
      appliquerJoignable(ok);
      if (ok) { echecsSonde = 0; planifierSonde(30000); return; }
      echecsSonde++;
      planifierSonde(echecsSonde === 1 ? 10000 : echecsSonde === 2 ? 15000 : 30000);
    });
  }

  window.addEventListener('online', function () {
    if (window.__oeCopieLocale !== true || sondeEnCours) return;
    if (minuteurSonde) { clearTimeout(minuteurSonde); minuteurSonde = null; }
    sonder();
  });
  window.addEventListener('offline', function () {
    if (window.__oeCopieLocale === true) appliquerJoignable(false);
  });

  avis.appendChild(el('b', null, t.ohlConnexionRevenue));
  avis.appendChild(el('span', null, t.ohlRetourAide));
  avis.appendChild(bouton(t.ohlOuvrirZizuze, 'principal ouvrir-zizuze', function () {
    avis.hidden = true;
    invoquer('ohl_ouvrir_zizuze').catch(function (e) {
      console.error('[office] « Ouvrir ZIZUZE » impossible', texteErreur(e));
    });
  }));
  avis.appendChild(bouton(t.ohlPlusTard, 'plus-tard', function () { avis.hidden = true; }));

  // ---- messaging badge -----------------------------------------------------------------------

  function montrerMessagerie(ouverte) {
    messagerieOuverte = ouverte !== false;
    badge.textContent = '';
    if (messagerieOuverte) return;
    badge.appendChild(el('span', null, t.messagerieFermee));
    badge.appendChild(bouton(t.rouvrir, 'rouvrir', function () {
      invoquer('messagerie_rouvrir').catch(function (e) {
        console.warn('[office] messagerie non rouverte', texteErreur(e));
      });
    }));
  }
  var global = window.__zizuzeMessagerie;
  montrerMessagerie(global && typeof global === 'object' ? global.ouverte : true);
  window.addEventListener('zizuze:messagerie', function (ev) {
    if (ev.detail && typeof ev.detail === 'object') montrerMessagerie(ev.detail.ouverte);
  });

  // ---- screens -------------------------------------------------------------------------------

  function montrerTitre() {
    titre.textContent = doc ? doc.nom : '';
    titre.title = titre.textContent;
    document.title = doc ? doc.nom + ' — ZIZUZE' : 'ZIZUZE';
  }

  var auto = el('label', 'auto');
  var caseAuto = auto.appendChild(el('input'));
  caseAuto.type = 'checkbox';
  auto.appendChild(el('span', null, t.auto));
  caseAuto.addEventListener('change', function () {
    ecrireReglage('zizuze.office.enregistrement', { mode: caseAuto.checked ? 'auto' : 'manuel' });
  });
  function montrerReglages() {
    caseAuto.checked = enAuto();
    caseAuto.disabled = !!provisoire;
    if (editeur) {
      var a = reglageAffichage();
      editeur.style.fontSize = a.taille + 'px';
      editeur.wrap = a.retour ? 'soft' : 'off';
      editeur.classList.toggle('sans-retour', !a.retour);
    }
  }
  window.addEventListener('zizuze:office-reglages', montrerReglages);
  window.addEventListener('storage', function (ev) {
    if (ev.key === 'zizuze.office.enregistrement' || ev.key === 'zizuze.office.affichage') montrerReglages();
  });

  function ecranEchec(e) {
    console.error('[office-pc] fichier du PC illisible', texteErreur(e));
    racine.className = 'echec';
    racine.textContent = '';
    var boite = racine.appendChild(el('div', 'message'));
    boite.appendChild(el('p', null, t.oeFichierPcIllisible));
    if (e) boite.appendChild(el('p', 'detail', texteErreur(e)));
    if (pont()) boite.appendChild(bouton(t.fermer, 'principal', function () { window.__oeFermer(); }));
  }

  function ecranFormat() {
    racine.className = 'format';
    var boite = corps.appendChild(el('div', 'message'));
    boite.appendChild(el('p', 'fort', t.formatPasEncore));
    boite.appendChild(el('p', null, t.formatsTexte));
    boite.appendChild(bouton(t.fermer, 'principal', function () { window.__oeFermer(); }));
  }

  function placerCurseur(pos) {
    var lignes = editeur.value.split('\n');
    var l = Math.min(Math.max(pos.ligne || 1, 1), lignes.length);
    var index = 0;
    for (var i = 0; i < l - 1; i++) index += lignes[i].length + 1;
    index += Math.min(Math.max((pos.colonne || 1) - 1, 0), lignes[l - 1].length);
    editeur.setSelectionRange(index, index);
    if (typeof pos.defil === 'number' && pos.defil > 0) editeur.scrollTop = pos.defil;
  }

  function ecranTexte(texte) {
    racine.className = 'texte';
    outils.appendChild(auto);
    outils.appendChild(bouton(t.enregistrer, 'enregistrer', function () { enregistrer(); }));
    outils.appendChild(bouton(t.copie, 'copie', copier));
    outils.appendChild(bouton(t.imprimer, 'imprimer', imprimer));
    outils.appendChild(bouton('A−', 'plus-petit', function () { zoomer(-1); })).title = t.taille;
    outils.appendChild(bouton('A+', 'plus-grand', function () { zoomer(1); })).title = t.taille;
    var retour = outils.appendChild(bouton('↵', 'retour', function () {
      var a = reglageAffichage();
      ecrireReglage('zizuze.office.affichage', { taille: a.taille, retour: !a.retour });
    }));
    retour.title = t.retour;
    editeur = corps.appendChild(el('textarea', 'editeur'));
    editeur.spellcheck = true;
    editeur.value = texte;
    editeur.setAttribute('aria-label', doc.nom);
    editeur.addEventListener('input', aChange);
    ['keyup', 'mouseup', 'scroll'].forEach(function (type) {
      editeur.addEventListener(type, signalerPosition);
    });
    montrerReglages();
    placerCurseur(posInitiale);
    editeur.focus();
  }

  function zoomer(sens) {
    var a = reglageAffichage();
    ecrireReglage('zizuze.office.affichage', { taille: Math.min(32, Math.max(10, a.taille + sens)), retour: a.retour });
    signalerPosition();
  }

  function empreinte(octets) {
    var h = 0x811c9dc5;
    for (var i = 0; i < octets.length; i++) { h ^= octets[i]; h = Math.imul(h, 0x01000193) >>> 0; }
    return octets.length + '-' + h.toString(16);
  }

  function demarrer(fichier) {
    var ext = (fichier.nom.indexOf('.') >= 0 ? fichier.nom.split('.').pop() : '').toLowerCase();
    doc = { nom: fichier.nom, ext: ext, empreinte: empreinte(fichier.octets), forme: null };
    racine.className = '';
    racine.textContent = '';
    racine.appendChild(barre);
    racine.appendChild(avis);
    racine.appendChild(corps);
    racine.appendChild(dialogue);
    montrerTitre();
    if (FORMATS_TEXTE.indexOf(ext) < 0) {
      statutRepos();
      ecranFormat();
      return;
    }
    var lu = lireTexte(fichier.octets);
    doc.forme = { codage: lu.codage, bom: lu.bom, crlf: lu.crlf };
    var texte = lu.texte;
    var brouillon = reprise ? stockageJson(cleBrouillon()) : {};
    if (typeof brouillon.texte === 'string') {
      texte = brouillon.texte;
      posInitiale = positionPropre(brouillon.position) || {};
    }
    ecranTexte(texte);
    if (typeof brouillon.texte === 'string' && brouillon.texte !== lu.texte) aChange();
    statutRepos();
  }

  // ---- start ---------------------------------------------------------------------------------

  if (!pont()) {
    ecranEchec('pelto absente');
    return;
  }
  invoquer('messagerie_etat').then(function (r) {
    if (r && typeof r === 'object' && typeof r.ouverte === 'boolean') montrerMessagerie(r.ouverte);
  }, function () { /* refused here: the page global holds */ });

  invoquer('office_prendre_fichier_pc').then(lireFichierPc).then(demarrer, ecranEchec);
  sonder();
})();
