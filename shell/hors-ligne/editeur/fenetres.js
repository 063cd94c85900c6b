// The windows the editor runs in, by the address's "sorte": the commands that read, save and
// close the window's own file and keep its draft, and the page function the application calls
// to close it.
var FENETRES = {
  office: {
    prendre: 'office_prendre_fichier_pc', enregistrer: 'office_enregistrer_fichier_pc',
    sous: 'office_enregistrer_sous_pc', fermer: 'office_fermer', fonctionFermer: '__oeFermer',
    brouillon: { lire: 'office_brouillon_lire', ecrire: 'office_brouillon_ecrire', effacer: 'office_brouillon_effacer' }
  },
  texte: {
    prendre: 'texte_prendre_fichier_pc', enregistrer: 'texte_enregistrer_fichier_pc',
    sous: 'texte_enregistrer_sous', fermer: 'texte_fermer', fonctionFermer: '__txFermer',
    brouillon: { lire: 'texte_brouillon_lire', ecrire: 'texte_brouillon_ecrire', effacer: 'texte_brouillon_effacer' }
  },
  // Shown, never written.
  image: { prendre: 'image_prendre_fichier_pc', fermer: 'image_fermer', fonctionFermer: '__ieFermer' },
  video: { fermer: 'video_fermer', fonctionFermer: '__evFermer' },
  // Archive and PDF windows opened without the site: a notice and a way to close, nothing read.
  archives: { fermer: 'archives_fermer', fonctionFermer: '__arFermer' },
  pdf: { fermer: 'pdf_fermer', fonctionFermer: '__pdfFermer' }
};

export function commandesDeFenetre(sorte) {
  var nom = Object.prototype.hasOwnProperty.call(FENETRES, sorte) ? sorte : 'office';
  return Object.assign({ sorte: nom }, FENETRES[nom]);
}

var TYPES_IMAGE = {
  png: 'image/png', jpg: 'image/jpeg', jpeg: 'image/jpeg', gif: 'image/gif', webp: 'image/webp',
  bmp: 'image/bmp', svg: 'image/svg+xml', avif: 'image/avif', ico: 'image/x-icon', tif: 'image/tiff', tiff: 'image/tiff'
};

export function typeImage(ext) {
  return TYPES_IMAGE[ext] || 'application/octet-stream';
}
