// OpenDocument files (odt, ods, odp) are shown read-only: their paragraphs, headings, table
// cells and slide texts, in order. Nothing is written back.
import { ErreurDocument } from './paquet.js';

const TEXTE = 'urn:oasis:names:tc:opendocument:xmlns:text:1.0';
const TABLE = 'urn:oasis:names:tc:opendocument:xmlns:table:1.0';
const DESSIN = 'urn:oasis:names:tc:opendocument:xmlns:drawing:1.0';

// The text of a paragraph: spaces, tabs and line breaks have their own elements.
function texteDe(noeud) {
  let s = '';
  for (const n of Array.from(noeud.childNodes)) {
    if (n.nodeType === 3) s += n.nodeValue;
    else if (n.nodeType === 1) {
      if (n.namespaceURI === TEXTE && n.localName === 's') s += ' '.repeat(Math.max(1, Number(n.getAttributeNS(TEXTE, 'c')) || 1));
      else if (n.namespaceURI === TEXTE && n.localName === 'tab') s += '\t';
      else if (n.namespaceURI === TEXTE && n.localName === 'line-break') s += '\n';
      else if (n.namespaceURI === TEXTE && n.localName === 'note') continue;
      else s += texteDe(n);
    }
  }
  return s;
}

export function ouvrirOpenDocument(paquet, conteneur) {
  const type = paquet.lire('mimetype');
  if (!type || !/^application\/vnd\.oasis\.opendocument\./.test(new TextDecoder().decode(type))) {
    throw new ErreurDocument('illisible', "ce fichier n'est pas un document OpenDocument");
  }
  const contenu = paquet.lireXml('content.xml');
  const doc = conteneur.ownerDocument;
  const lignes = [];
  const page = conteneur.appendChild(doc.createElement('div'));
  page.className = 'page lecture';
  const parcourir = (noeud, cible) => {
    for (const n of Array.from(noeud.children)) {
      if (n.namespaceURI === TEXTE && (n.localName === 'p' || n.localName === 'h')) {
        const niveau = Number(n.getAttributeNS(TEXTE, 'outline-level')) || 1;
        const e = cible.appendChild(doc.createElement(n.localName === 'h' ? 'h' + Math.min(6, niveau) : 'p'));
        e.textContent = texteDe(n);
        lignes.push(e.textContent);
      } else if (n.namespaceURI === TABLE && n.localName === 'table') {
        const tableau = cible.appendChild(doc.createElement('table'));
        for (const rang of Array.from(n.getElementsByTagNameNS(TABLE, 'table-row'))) {
          const tr = tableau.appendChild(doc.createElement('tr'));
          const cellules = Array.from(rang.children).filter((c) => c.namespaceURI === TABLE && c.localName === 'table-cell');
          // Spreadsheets repeat empty cells by the million: keep only those holding text.
          const textes = cellules.map((c) => Array.from(c.getElementsByTagNameNS(TEXTE, 'p')).map(texteDe).join('\n'));
          while (textes.length && textes[textes.length - 1] === '') textes.pop();
          if (!textes.length) { tr.remove(); continue; }
          for (const x of textes) tr.appendChild(doc.createElement('td')).textContent = x;
          lignes.push(textes.join('\t'));
        }
      } else if (n.namespaceURI === DESSIN && n.localName === 'page') {
        const diapo = cible.appendChild(doc.createElement('section'));
        diapo.className = 'diapo';
        parcourir(n, diapo);
      } else {
        parcourir(n, cible);
      }
    }
  };
  parcourir(contenu.documentElement, page);
  return {
    enregistrer() { throw new ErreurDocument('non_pris_en_charge', 'document en lecture seule'); },
    modifie() { return false; },
    fermer() {},
    texteVisible() { return lignes.join('\n'); },
  };
}
