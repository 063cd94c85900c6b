// Offline editor: edits a file of the computer in an office window while the site cannot be
// reached. Text files in a text area; Word, Excel and PowerPoint documents through their
// module (office/<kind>.js), which edits the package's parts in place. Text, picture and video
// windows use it too ("sorte" in the address): texts in the text area, pictures and videos
// shown as they are, each through its own window's commands; archive and PDF windows show a
// notice.
import {
  lirePos, positionPropre, lireFichierPc, octetsDe, titreImpression, versionAuMoins,
} from './contrat.js';
import { lireTexte, ecrireTexte } from './texte_brut.js';
import { pdfTexte } from './pdf_texte.js';
import { LANGUES, TEXTES } from './textes.js';
import { ouvrirDocumentOffice, sorteDocument } from './documents.js';
import { commandesDeFenetre, typeImage } from './fenetres.js';

window.OeContrat = {
  lirePos: lirePos, positionPropre: positionPropre, lireFichierPc: lireFichierPc,
  titreImpression: titreImpression, versionAuMoins: versionAuMoins,
  lireTexte: lireTexte, ecrireTexte: ecrireTexte, pdfTexte: pdfTexte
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
var commandes = commandesDeFenetre(requete.get('sorte'));

var doc = null;           // { nom, ext }
var modifie = false;
var version = 0;          // grows with every change
var enregistrement = null;
var minuteurAuto = null;
var minuteurPosition = null;
var positionRefusee = false;
var derniereEnvoyee = null;
var vue = null;           // the document being edited (text area or office module), once loaded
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
  else if (doc && vue && vue.lectureSeule) montrerStatut(t.lectureSeule, 'provisoire');
  else montrerStatut(modifie ? t.modifie : (doc && vue ? t.enregistre : ''), modifie ? 'modifie' : '');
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
  if (!vue) return positionPropre(posInitiale);
  return positionPropre(vue.position());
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

// ---- drafts --------------------------------------------------------------------------------

// The application keeps the draft of the unsaved work (on its disk, flushed) and says whether
// it was written: only a draft it wrote is noted as kept. A draft outlives the program and is
// read back when the document opens again.
var brouillonConnu = false; // a draft of this file may be kept (read at start or written)
function garderBrouillon() {
  if (!vue || !modifie || vue.lectureSeule || !commandes.brouillon) return Promise.resolve(false);
  var octets;
  try { octets = tampon(vue.brouillon()); } catch (e) { return Promise.resolve(false); }
  return invoquer(commandes.brouillon.ecrire, octets).then(function () {
    brouillonConnu = true;
    return true;
  }, function (e) {
    console.error('[office] brouillon non gardé', texteErreur(e));
    return false;
  });
}
function oublierBrouillon() {
  if (!brouillonConnu || !commandes.brouillon) return Promise.resolve();
  brouillonConnu = false;
  return invoquer(commandes.brouillon.effacer).then(function () {}, function (e) {
    console.warn('[office] brouillon non effacé', texteErreur(e));
  });
}
// The kept draft: { octets (after its 8-byte time and its "changed since" byte), change (the
// file was changed by another program since the draft was kept) }, or null when there is none.
function lireBrouillon() {
  if (!commandes.brouillon) return Promise.resolve(null);
  return invoquer(commandes.brouillon.lire, { origine: true }).then(function (r) {
    var o = octetsDe(r);
    if (o.length < 9) return null;
    brouillonConnu = true;
    return { octets: o.slice(9), change: o[8] === 1 };
  }, function (e) {
    console.warn('[office] brouillon illisible', texteErreur(e));
    return null;
  });
}
// The user's answer when the file changed since its draft was kept: "prendre" (the draft) or
// "les_deux" (the draft as a new file beside it; answers { copie }).
function trancherBrouillon(choix, octets) {
  return invoquer(commandes.brouillon.ecrire, tampon(octets), { headers: { 'x-zizuze-brouillon': choix } });
}

window.addEventListener('zizuze:document-noter', function (ev) {
  var d = ev.detail && typeof ev.detail === 'object' ? ev.detail : {};
  var position = positionCourante();
  var etaitModifie = modifie;
  garderBrouillon().then(function (brouillon) {
    return invoquer('document_note', { jeton: d.jeton, position: position, modifie: etaitModifie, brouillon: brouillon });
  }).catch(function (e) { console.warn('[office] note du document refusée', texteErreur(e)); });
});

// ---- saving --------------------------------------------------------------------------------

function echecEcriture(e) {
  var m = texteErreur(e);
  montrerStatut(/octets bruts/i.test(m) ? t.oePeltoAMettreAJour : t.echec.replace('{e}', m), 'erreur');
}

function enregistrer() {
  // A document that was not loaded whole is never written over the user's file.
  if (!vue || vue.lectureSeule || !pont()) return Promise.resolve(false);
  if (enregistrement) return enregistrement.then(function () { return modifie ? enregistrer() : true; });
  if (minuteurAuto) { clearTimeout(minuteurAuto); minuteurAuto = null; }
  var v = version;
  var octets;
  try {
    octets = tampon(vue.contenu());
  } catch (e) {
    console.error('[office] enregistrement impossible', texteErreur(e));
    echecEcriture(e);
    return Promise.resolve(false);
  }
  montrerStatut(t.enregistrement, 'encours');
  var appel = provisoire
    ? invoquer(commandes.sous, octets, entete(doc.nom))
    : invoquer(commandes.enregistrer, octets);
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
  if (!vue) return;
  var octets;
  try { octets = tampon(vue.contenu()); } catch (e) { echecEcriture(e); return; }
  enregistrerCopie(octets, doc.nom).then(function (nom) {
    if (typeof nom === 'string' && nom) montrerStatut(t.copieFaite.replace('{n}', nom), '');
  }, function (e) {
    console.error('[office] copie impossible', texteErreur(e));
    echecEcriture(e);
  });
}

// ---- printing ------------------------------------------------------------------------------

function imprimer() {
  if (!vue || !pont()) return;
  var nom = titreImpression(doc.nom);
  invoquer('imprimer_pdf', tampon(pdfTexte(nom.replace(/\.pdf$/, ''), vue.texte())), entete(nom)).catch(function (e) {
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
  if (vue && vue.fermer) { try { vue.fermer(); } catch (e) { console.warn('[office] fermeture du document', texteErreur(e)); } }
  oublierBrouillon().then(function () {
    return invoquer(commandes.fermer);
  }).catch(function (e) { console.error('[office] fermeture impossible', texteErreur(e)); });
}

window.__oeFermer = window[commandes.fonctionFermer] = function () {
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
  if (vue) vue.affichage(reglageAffichage());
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

// A document shown without being editable: the message says why; the file is never written.
function bandeauLectureSeule(message, detail) {
  var boite = el('div', 'message lecture-seule');
  boite.appendChild(el('p', 'fort', message));
  if (detail) boite.appendChild(el('p', 'detail', detail));
  return boite;
}

function ecranMessage(message, detail) {
  racine.classList.add('format');
  var boite = corps.appendChild(bandeauLectureSeule(message, detail));
  boite.appendChild(bouton(t.fermer, 'principal', function () { window.__oeFermer(); }));
}

function outilsCommuns(lectureSeule) {
  if (!lectureSeule) {
    outils.appendChild(auto);
    outils.appendChild(bouton(t.enregistrer, 'enregistrer', function () { enregistrer(); }));
  }
  // Text windows are not granted the command that saves copies.
  if (commandes.sorte === 'office') outils.appendChild(bouton(t.copie, 'copie', copier));
  outils.appendChild(bouton(t.imprimer, 'imprimer', imprimer));
  outils.appendChild(bouton('A−', 'plus-petit', function () { zoomer(-1); })).title = t.taille;
  outils.appendChild(bouton('A+', 'plus-grand', function () { zoomer(1); })).title = t.taille;
}

function zoomer(sens) {
  var a = reglageAffichage();
  ecrireReglage('zizuze.office.affichage', { taille: Math.min(32, Math.max(10, a.taille + sens)), retour: a.retour });
  signalerPosition();
}

// ---- text files ----------------------------------------------------------------------------

function placerCurseur(zone, pos) {
  var lignes = zone.value.split('\n');
  var l = Math.min(Math.max(pos.ligne || 1, 1), lignes.length);
  var index = 0;
  for (var i = 0; i < l - 1; i++) index += lignes[i].length + 1;
  index += Math.min(Math.max((pos.colonne || 1) - 1, 0), lignes[l - 1].length);
  zone.setSelectionRange(index, index);
  if (typeof pos.defil === 'number' && pos.defil > 0) zone.scrollTop = pos.defil;
}

// `brouillon`: the kept draft's bytes (UTF-8 text), or null.
function ecranTexte(fichier, brouillon) {
  var lu = lireTexte(fichier.octets);
  var forme = { codage: lu.codage, bom: lu.bom, crlf: lu.crlf };
  var texte = brouillon ? new TextDecoder('utf-8').decode(brouillon) : lu.texte;
  racine.className = 'texte';
  outilsCommuns(false);
  var retour = outils.appendChild(bouton('↵', 'retour', function () {
    var a = reglageAffichage();
    ecrireReglage('zizuze.office.affichage', { taille: a.taille, retour: !a.retour });
  }));
  retour.title = t.retour;
  var zone = corps.appendChild(el('textarea', 'editeur'));
  zone.spellcheck = true;
  zone.value = texte;
  zone.setAttribute('aria-label', doc.nom);
  vue = {
    lectureSeule: false,
    contenu: function () { return ecrireTexte(zone.value, forme); },
    texte: function () { return zone.value; },
    brouillon: function () { return new TextEncoder().encode(zone.value); },
    position: function () {
      var avant = zone.value.slice(0, zone.selectionStart || 0).split('\n');
      return {
        ligne: avant.length,
        colonne: avant[avant.length - 1].length + 1,
        defil: zone.scrollTop,
        zoom: Math.round(reglageAffichage().taille / 15 * 100)
      };
    },
    affichage: function (a) {
      zone.style.fontSize = a.taille + 'px';
      zone.wrap = a.retour ? 'soft' : 'off';
      zone.classList.toggle('sans-retour', !a.retour);
    }
  };
  zone.addEventListener('input', aChange);
  ['keyup', 'mouseup', 'scroll'].forEach(function (type) {
    zone.addEventListener(type, signalerPosition);
  });
  montrerReglages();
  placerCurseur(zone, posInitiale);
  zone.focus();
  if (brouillon && texte !== lu.texte) aChange();
  statutRepos();
}

// ---- office documents ----------------------------------------------------------------------

// `brouillon`: the kept draft's bytes (the whole document, as a save writes it), or null.
function ecranOffice(fichier, sorte, brouillon) {
  racine.className = 'office ' + sorte;
  var depuisBrouillon = !!brouillon;
  var octets = brouillon || fichier.octets;
  var feuille = corps.appendChild(el('div', 'document ' + sorte));
  var contexte = {
    langue: langue,
    textes: t,
    lectureSeule: false,
    position: posInitiale,
    signalerModification: aChange,
    signalerPosition: signalerPosition,
    ouvrirFenetre: function (url, nom) { return window.open(url, nom); },
    commande: invoquer
  };
  return ouvrirDocumentOffice(sorte, octets, feuille, contexte).then(function (editeur) {
    var lectureSeule = !!editeur.lectureSeule;
    vue = {
      lectureSeule: lectureSeule,
      // A read-only document's copy is the file as it came.
      contenu: function () { return lectureSeule ? fichier.octets : editeur.enregistrer(); },
      texte: function () { return editeur.texteVisible(); },
      brouillon: function () { return editeur.enregistrer(); },
      position: function () {
        var p = typeof editeur.position === 'function' ? editeur.position() : null;
        return Object.assign({}, p || posInitiale, { zoom: Math.round(reglageAffichage().taille / 15 * 100) });
      },
      affichage: function (a) { feuille.style.setProperty('--taille', a.taille + 'px'); },
      fermer: function () { editeur.fermer(); }
    };
    if (lectureSeule) {
      corps.insertBefore(bandeauLectureSeule(editeur.message || t.documentIllisible, editeur.detail), feuille);
    }
    outilsCommuns(lectureSeule);
    if (editeur.outils) outils.insertBefore(editeur.outils, outils.firstChild);
    montrerReglages();
    if (depuisBrouillon) aChange();
    statutRepos();
  }, function (e) {
    feuille.remove();
    if (e && e.code === 'non_pris_en_charge') ecranMessage(t.formatAncien);
    else ecranMessage(t.documentIllisible, texteErreur(e));
    console.warn('[office] document en lecture seule', texteErreur(e));
    statutRepos();
  });
}

// ---- pictures and videos -------------------------------------------------------------------

function ecranImage(fichier) {
  racine.className = 'apercu image';
  var image = corps.appendChild(el('img', 'image'));
  image.alt = doc.nom;
  image.addEventListener('error', function () {
    image.remove();
    ecranMessage(t.apercuIllisible);
  });
  image.src = URL.createObjectURL(new Blob([fichier.octets], { type: typeImage(doc.ext) }));
  statutRepos();
}

// The video plays from the window's own address scheme, which serves only this window's file.
function ecranVideo() {
  racine.className = 'apercu video';
  var video = corps.appendChild(el('video', 'video'));
  video.controls = true;
  video.preload = 'metadata';
  video.addEventListener('error', function () {
    if (!video.isConnected) return;
    video.remove();
    ecranMessage(t.apercuIllisible);
  });
  video.src = 'zizuzevideo://localhost/fichier';
  statutRepos();
}

function monter(nom, octets) {
  var ext = (nom.indexOf('.') >= 0 ? nom.split('.').pop() : '').toLowerCase();
  doc = { nom: nom, ext: ext };
  racine.className = '';
  racine.textContent = '';
  racine.appendChild(barre);
  racine.appendChild(avis);
  racine.appendChild(corps);
  racine.appendChild(dialogue);
  montrerTitre();
}

function demarrer(fichier) {
  monter(fichier.nom, fichier.octets);
  if (commandes.sorte === 'image') { ecranImage(fichier); return; }
  var sorte = sorteDocument(doc.ext);
  var texte = sorte === 'texte' || commandes.sorte === 'texte';
  if (!texte && sorte === 'inconnu') { statutRepos(); ecranMessage(t.formatInconnu); return; }
  // A draft kept when the program last ended: taken back on a reopening at start, offered when
  // the user opens the file.
  return lireBrouillon().then(function (brouillon) {
    function ouvrir(b) {
      if (texte) return ecranTexte(fichier, b);
      statutRepos();
      return ecranOffice(fichier, sorte, b);
    }
    if (brouillon && brouillon.change) return demanderConflit(brouillon.octets, ouvrir);
    if (!brouillon || reprise) return ouvrir(brouillon && brouillon.octets);
    demander(t.brouillonTrouve, [
      [t.brouillonIgnorer, 'ignorer', function () { oublierBrouillon(); ouvrir(null); }],
      [t.brouillonReprendre, 'principal', function () { ouvrir(brouillon.octets); }]
    ]);
  });
}

// Another program changed the file after the draft was kept: nothing is shown, and nothing
// can be saved, before the user chose. The highlighted choice keeps both.
function demanderConflit(octets, ouvrir) {
  function echec(e) {
    console.error('[office] choix du brouillon impossible', texteErreur(e));
    montrerStatut(t.echec.replace('{e}', texteErreur(e)), 'erreur');
    demanderConflit(octets, ouvrir);
  }
  demander(t.brouillonConflit.replace('{n}', doc.nom), [
    [t.conflitFichier, 'fichier', function () {
      oublierBrouillon().then(function () { ouvrir(null); });
    }],
    [t.conflitBrouillon, 'brouillon', function () {
      trancherBrouillon('prendre', octets).then(function () { ouvrir(octets); }, echec);
    }],
    [t.conflitLesDeux, 'principal', function () {
      trancherBrouillon('les_deux', octets).then(function (r) {
        brouillonConnu = false;
        return Promise.resolve(ouvrir(null)).then(function () {
          if (r && typeof r.copie === 'string') montrerStatut(t.conflitCopie.replace('{n}', r.copie), '');
        });
      }, echec);
    }]
  ]);
}

// ---- start ---------------------------------------------------------------------------------

if (!pont()) {
  ecranEchec('pelto absente');
} else {
  invoquer('messagerie_etat').then(function (r) {
    if (r && typeof r === 'object' && typeof r.ouverte === 'boolean') montrerMessagerie(r.ouverte);
  }, function () { /* refused here: the page global holds */ });

  if (commandes.sorte === 'archives') {
    // The archive tools' pages come from the site.
    monter(requete.get('nom') || '', new Uint8Array(0));
    ecranMessage(t.arBesoinDuSite);
  } else if (commandes.sorte === 'pdf') {
    // So are the PDF tools: the window names the file and says what offline allows.
    monter(requete.get('nom') || '', new Uint8Array(0));
    ecranMessage(t.pdfBesoinDuSite);
  } else if (commandes.sorte === 'video') {
    invoquer('video_infos_fichier_pc', {}).then(function (infos) {
      monter(infos && typeof infos.nom === 'string' ? infos.nom : '', new Uint8Array(0));
      ecranVideo();
    }, ecranEchec);
  } else {
    invoquer(commandes.prendre).then(lireFichierPc).then(demarrer, ecranEchec);
  }
  // The reachability question is granted to the office windows only.
  if (commandes.sorte === 'office') sonder();
}
