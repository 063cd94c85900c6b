import { CP1252 } from './texte_brut.js';

// A plain PDF of the text (Helvetica, A4), for the application's print panel.
export function pdfTexte(titre, texte) {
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

