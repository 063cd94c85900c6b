// Which editor opens a file, by its extension, and the opening of office packages.
import { ouvrirPaquet, ErreurDocument } from '../office/paquet.js';
import { ouvrirOpenDocument } from '../office/opendocument.js';
// The modules of the office kinds present in this build (docx, xlsx, pptx).
import MODULES from 'zizuze:modules-office';

var SORTES = {
  texte: ['txt', 'text', 'md', 'markdown', 'csv', 'tsv', 'log', 'json'],
  docx: ['docx', 'docm', 'dotx', 'dotm'],
  xlsx: ['xlsx', 'xlsm', 'xltx', 'xltm'],
  pptx: ['pptx', 'pptm', 'potx', 'potm', 'ppsx', 'ppsm'],
  opendocument: ['odt', 'ods', 'odp', 'ott', 'ots', 'otp'],
  ancien: ['doc', 'dot', 'xls', 'xlt', 'ppt', 'pot', 'pps', 'rtf'],
};

export function sorteDocument(ext) {
  for (var sorte in SORTES) if (SORTES[sorte].indexOf(ext) >= 0) return sorte;
  return 'inconnu';
}

// Resolves to the module's editor; rejects with an ErreurDocument when the file cannot be
// edited here (the page then shows it read-only, or only its message).
export function ouvrirDocumentOffice(sorte, octets, conteneur, contexte) {
  return Promise.resolve().then(function () {
    if (sorte === 'opendocument') {
      var ed = ouvrirOpenDocument(ouvrirPaquetOdf(octets), conteneur);
      ed.lectureSeule = true;
      ed.message = contexte.textes.formatLectureSeule;
      return ed;
    }
    var module = MODULES[sorte];
    if (!module) throw new ErreurDocument('non_pris_en_charge', 'format non pris en charge hors ligne : ' + sorte);
    var paquet = ouvrirPaquet(octets);
    return module.ouvrir(paquet, conteneur, contexte);
  }).catch(function (e) {
    conteneur.textContent = '';
    if (e instanceof ErreurDocument) throw e;
    // Anything else a module met while reading: the document is not loaded whole.
    throw new ErreurDocument('illisible', e && e.message ? e.message : String(e));
  });
}

function ouvrirPaquetOdf(octets) {
  try {
    return ouvrirPaquet(octets, { typesDeContenu: false });
  } catch (e) {
    throw e instanceof ErreurDocument ? e : new ErreurDocument('illisible', String(e));
  }
}
