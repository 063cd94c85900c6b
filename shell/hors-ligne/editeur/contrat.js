// The page's contract with the application: address parameters, position reports, the
// office answer's layout, print titles and version comparisons. Pure functions.

export var CLES_POS = ['page', 'total', 'zoom', 'defil', 'ligne', 'colonne', 'feuille', 'cellule', 'diapo', 'temps', 'lecture'];
var CELLULE = /^[A-Z]{1,3}[1-9][0-9]{0,6}$/;
var ENTIER = /^-?[0-9]{1,9}$/;

// "pos" of the address: at most 12 "key:value" pairs; anything malformed is dropped.
export function lirePos(texte) {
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
export function positionPropre(pos) {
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

export function octetsDe(reponse) {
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
export function lireFichierPc(reponse) {
  var o = octetsDe(reponse);
  if (o.length < 4) throw new Error('réponse de la pelto tronquée');
  var n = (o[0] | (o[1] << 8) | (o[2] << 16)) + o[3] * 16777216;
  if (n > o.length - 4) throw new Error('réponse de la pelto tronquée');
  return {
    nom: new TextDecoder('utf-8').decode(o.subarray(4, 4 + n)),
    octets: o.slice(4 + n)
  };
}

export function titreImpression(nom) {
  var base = String(nom || '').replace(/\.[A-Za-z0-9]{1,5}$/, '').replace(/[\\/:*?"<>|\r\n]/g, '_');
  return (base || 'Document') + '.pdf';
}

export function versionAuMoins(version, minimum) {
  var a = String(version || '').trim().replace(/^v/, '').split(/[-+]/)[0].split('.');
  var b = minimum.split('.');
  for (var i = 0; i < Math.max(a.length, b.length); i++) {
    var x = parseInt(a[i] || '0', 10) || 0, y = parseInt(b[i] || '0', 10) || 0;
    if (x !== y) return x > y;
  }
  return true;
}

