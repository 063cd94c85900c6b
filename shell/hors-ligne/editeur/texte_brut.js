// Text files: read and written back in their own encoding, byte-order mark and line endings.

// Windows-1252 for legacy text files: the 0x80-0x9F block differs from Latin-1.
export var CP1252 = [0x20AC, null, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, null, 0x017D, null,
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
export function lireTexte(octets) {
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

export function ecrireTexte(texte, forme) {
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

