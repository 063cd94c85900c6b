// Shows a cell's value through its number format (the workbook's format codes, read-only:
// the codes themselves are never rewritten). Covers the formats people meet every day:
// General, fixed decimals, thousands, percent, scientific, text, dates and times.

// Built-in format ids of the file format (the ones that have no code in styles.xml).
const INTEGRES = {
  0: 'General', 1: '0', 2: '0.00', 3: '#,##0', 4: '#,##0.00', 9: '0%', 10: '0.00%', 11: '0.00E+00',
  12: '# ?/?', 13: '# ??/??', 14: 'dd/mm/yyyy', 15: 'd-mmm-yy', 16: 'd-mmm', 17: 'mmm-yy', 18: 'h:mm AM/PM',
  19: 'h:mm:ss AM/PM', 20: 'h:mm', 21: 'h:mm:ss', 22: 'dd/mm/yyyy h:mm', 37: '#,##0 ;(#,##0)',
  38: '#,##0 ;[Red](#,##0)', 39: '#,##0.00;(#,##0.00)', 40: '#,##0.00;[Red](#,##0.00)', 45: 'mm:ss',
  46: '[h]:mm:ss', 47: 'mm:ss.0', 48: '##0.0E+0', 49: '@',
};

export function codeIntegre(id) {
  return INTEGRES[id];
}

// Splits on ";" outside quotes and escapes.
function sections(code) {
  const res = [];
  let cur = '';
  for (let i = 0; i < code.length; i++) {
    const ch = code[i];
    if (ch === '"') {
      const fin = code.indexOf('"', i + 1);
      const j = fin < 0 ? code.length : fin;
      cur += code.slice(i, j + 1);
      i = j;
    } else if (ch === '\\') {
      cur += code.slice(i, i + 2);
      i++;
    } else if (ch === ';') {
      res.push(cur);
      cur = '';
    } else cur += ch;
  }
  res.push(cur);
  return res;
}

// "[Red]", "[$-40C]" go; "[$€-40C]" leaves its currency symbol; "[h]" stays (elapsed hours).
function nettoyer(section) {
  return section.replace(/\[([^\]]*)\]/g, (tout, dedans) => {
    if (/^\$/.test(dedans)) {
      const symbole = dedans.slice(1).split('-')[0];
      return symbole ? `"${symbole}"` : '';
    }
    if (/^(h+|m+|s+)$/i.test(dedans)) return tout;
    return '';
  });
}

// The code without its quoted texts and escapes, to look at its tokens.
const sansLitteraux = (s) => s.replace(/"[^"]*"/g, '').replace(/\\./g, '').replace(/_./g, '').replace(/\*./g, '');

function estDate(section) {
  return /[ydhs]|AM\/PM|A\/P|\[h+\]|(^|[^0#?])m/i.test(sansLitteraux(section).replace(/General/gi, ''))
    && !/[0#?]/.test(sansLitteraux(section).replace(/\.0+/, ''));
}

const MOIS = {
  fr: ['janvier', 'février', 'mars', 'avril', 'mai', 'juin', 'juillet', 'août', 'septembre', 'octobre', 'novembre', 'décembre'],
  en: ['January', 'February', 'March', 'April', 'May', 'June', 'July', 'August', 'September', 'October', 'November', 'December'],
};
const JOURS = {
  fr: ['dimanche', 'lundi', 'mardi', 'mercredi', 'jeudi', 'vendredi', 'samedi'],
  en: ['Sunday', 'Monday', 'Tuesday', 'Wednesday', 'Thursday', 'Friday', 'Saturday'],
};

function nomsLocaux(langue, quoi) {
  try {
    const f = new Intl.DateTimeFormat(langue, quoi === 'mois' ? { month: 'long', timeZone: 'UTC' } : { weekday: 'long', timeZone: 'UTC' });
    const liste = [];
    for (let i = 0; i < (quoi === 'mois' ? 12 : 7); i++) {
      liste.push(f.format(quoi === 'mois' ? Date.UTC(2021, i, 1) : Date.UTC(2021, 0, 3 + i)));
    }
    return liste;
  } catch {
    return (quoi === 'mois' ? MOIS : JOURS)[langue === 'fr' ? 'fr' : 'en'];
  }
}

const deux = (n) => String(n).padStart(2, '0');

// Serial day number (1900 or 1904 system) -> formatted date/time.
function formaterDate(serie, section, langue, date1904) {
  const base = date1904 ? Date.UTC(1904, 0, 1) : Date.UTC(1899, 11, 30);
  // The 1900 system counts a 29 February 1900 that never was.
  const jours = !date1904 && serie < 60 ? serie + 1 : serie;
  const ms = Math.round(jours * 86400000 / 1000) * 1000;
  const d = new Date(base + ms);
  const mois = nomsLocaux(langue, 'mois');
  const joursSem = nomsLocaux(langue, 'jours');
  const ampm = /AM\/PM|A\/P/i.test(section);
  const s = section;
  const jetons = [];
  const re = /"([^"]*)"|\\(.)|(yyyy|yy|mmmmm|mmmm|mmm|mm|m|dddd|ddd|dd|d|\[h+\]|hh|h|\[m+\]|ss|s|AM\/PM|A\/P|\.0+)|(.)/gi;
  let m;
  while ((m = re.exec(s))) {
    if (m[1] !== undefined) jetons.push({ lit: m[1] });
    else if (m[2] !== undefined) jetons.push({ lit: m[2] });
    else if (m[3] !== undefined) jetons.push({ tok: m[3] });
    else jetons.push({ lit: m[4] });
  }
  // "m" means minutes right after an hour or right before seconds.
  for (let i = 0; i < jetons.length; i++) {
    const t = jetons[i].tok;
    if (!t || !/^m{1,2}$/i.test(t)) continue;
    const avant = jetons.slice(0, i).reverse().find((x) => x.tok);
    const apres = jetons.slice(i + 1).find((x) => x.tok);
    if ((avant && /h/i.test(avant.tok)) || (apres && /^s/i.test(apres.tok))) jetons[i].minutes = true;
  }
  let h = d.getUTCHours();
  const heuresTotales = Math.floor(serie * 24 + 1e-9);
  return jetons.map((j) => {
    if (j.lit !== undefined) return j.lit;
    const t = j.tok.toLowerCase();
    if (j.minutes) return t === 'mm' ? deux(d.getUTCMinutes()) : String(d.getUTCMinutes());
    switch (t) {
      case 'yyyy': return String(d.getUTCFullYear());
      case 'yy': return deux(d.getUTCFullYear() % 100);
      case 'mmmmm': return mois[d.getUTCMonth()].charAt(0);
      case 'mmmm': return mois[d.getUTCMonth()];
      case 'mmm': return mois[d.getUTCMonth()].slice(0, 3);
      case 'mm': return deux(d.getUTCMonth() + 1);
      case 'm': return String(d.getUTCMonth() + 1);
      case 'dddd': return joursSem[d.getUTCDay()];
      case 'ddd': return joursSem[d.getUTCDay()].slice(0, 3);
      case 'dd': return deux(d.getUTCDate());
      case 'd': return String(d.getUTCDate());
      case 'hh': return deux(ampm ? (h % 12 || 12) : h);
      case 'h': return String(ampm ? (h % 12 || 12) : h);
      case 'ss': return deux(d.getUTCSeconds());
      case 's': return String(d.getUTCSeconds());
      case 'am/pm': return h < 12 ? 'AM' : 'PM';
      case 'a/p': return h < 12 ? 'A' : 'P';
      default:
        if (/^\[h+\]$/.test(t)) return String(heuresTotales);
        if (/^\[m+\]$/.test(t)) return String(Math.floor(serie * 1440 + 1e-9));
        if (/^\.0+$/.test(t)) return '';
        return j.tok;
    }
  }).join('');
}

function separateurs(langue) {
  try {
    const parts = new Intl.NumberFormat(langue).formatToParts(12345.6);
    return {
      decimal: parts.find((p) => p.type === 'decimal')?.value || '.',
      groupe: parts.find((p) => p.type === 'group')?.value || ',',
    };
  } catch {
    return { decimal: '.', groupe: ',' };
  }
}

// "General": up to 11 characters like the usual office suites.
export function formaterGeneral(n, langue) {
  if (!Number.isFinite(n)) return String(n);
  const { decimal } = separateurs(langue);
  let t;
  const abs = Math.abs(n);
  if (abs !== 0 && (abs >= 1e11 || abs < 1e-9)) {
    t = n.toExponential(5).replace(/\.?0+e/, 'e').replace('e', 'E').replace(/E([+-])(\d)$/, 'E$10$2');
  } else {
    t = String(Number(n.toPrecision(abs >= 1 ? 10 : 9)));
    if (/e/i.test(t)) t = n.toFixed(10).replace(/\.?0+$/, '');
  }
  return t.replace('.', decimal);
}

function formaterNombre(n, section, langue) {
  const { decimal, groupe } = separateurs(langue);
  const brut = sansLitteraux(section);
  let valeur = n;
  const pourcents = (brut.match(/%/g) || []).length;
  valeur *= 100 ** pourcents;
  // Trailing commas after the digits scale by a thousand each.
  const echelle = /[0#?](,+)(?![0#?])/.exec(brut);
  if (echelle) valeur /= 1000 ** echelle[1].length;
  const sci = /[eE][+-]/.test(brut);
  const partieDec = /\.([0#?]+)/.exec(brut);
  const decimales = partieDec ? partieDec[1].length : 0;
  const obligatoires = partieDec ? (partieDec[1].match(/0/g) || []).length : 0;
  let chiffres;
  if (sci) {
    const exp = /[eE][+-](0+)/.exec(brut);
    chiffres = Math.abs(valeur).toExponential(decimales).replace('.', decimal);
    chiffres = chiffres.replace(/e([+-])(\d+)/, (t, signe, e) => 'E' + signe + e.padStart(exp ? exp[1].length : 2, '0'));
  } else {
    let texte = Math.abs(valeur).toFixed(decimales);
    let [ent, dec = ''] = texte.split('.');
    while (dec.length > obligatoires && dec.endsWith('0')) dec = dec.slice(0, -1);
    const motifEntier = brut.replace(/[^0#?,.]/g, '').split('.')[0];
    const entiersObligatoires = (motifEntier.match(/0/g) || []).length;
    if (ent === '0' && entiersObligatoires === 0) ent = '';
    else if (ent.length < entiersObligatoires) ent = ent.padStart(entiersObligatoires, '0');
    if (/[0#?],[0#?]/.test(brut)) ent = ent.replace(/\B(?=(\d{3})+(?!\d))/g, groupe);
    chiffres = ent + (dec ? decimal + dec : '');
    if (chiffres === '') chiffres = '0';
  }
  // Put the literal texts of the code around the digits.
  let avant = '';
  let apres = '';
  let vu = false;
  const re = /"([^"]*)"|\\(.)|_.|\*.|([0#?.,%eE+-]+)|(.)/g;
  let m;
  while ((m = re.exec(section))) {
    let lit = '';
    if (m[1] !== undefined) lit = m[1];
    else if (m[2] !== undefined) lit = m[2];
    else if (m[3] !== undefined) {
      if (/[0#?]/.test(m[3])) { vu = true; if (m[3].includes('%')) apres += '%'.repeat((m[3].match(/%/g) || []).length); continue; }
      lit = m[3].replace(/[.,eE]/g, '');
    } else if (m[4] !== undefined) lit = m[4];
    else lit = m[0].startsWith('_') ? ' ' : '';
    if (vu) apres += lit; else avant += lit;
  }
  return avant + chiffres + apres;
}

// value: number, string, boolean or { erreur } ; code: the cell's format code.
export function formaterValeur(valeur, code, langue = 'fr', date1904 = false) {
  if (valeur === null || valeur === undefined) return '';
  if (typeof valeur === 'object' && valeur.erreur) return valeur.erreur;
  if (typeof valeur === 'boolean') return langue === 'fr' ? (valeur ? 'VRAI' : 'FAUX') : (valeur ? 'TRUE' : 'FALSE');
  const secs = sections(code || 'General');
  if (typeof valeur === 'string') {
    const s = secs[3] ?? (secs.length === 1 && secs[0].includes('@') ? secs[0] : null);
    if (!s || !s.includes('@')) return valeur;
    return nettoyer(s).replace(/"([^"]*)"/g, '$1').replace(/\\(.)/g, '$1').replace(/@/g, valeur);
  }
  if (!Number.isFinite(valeur)) return String(valeur);
  let section = secs[0];
  let n = valeur;
  if (valeur < 0 && secs.length > 1 && secs[1] !== '') { section = secs[1]; n = -valeur; }
  else if (valeur === 0 && secs.length > 2) section = secs[2];
  section = nettoyer(section);
  if (/^\s*General\s*$/i.test(section) || section.trim() === '' || section.includes('@')) {
    return formaterGeneral(valeur, langue);
  }
  const signe = n < 0 ? '-' : '';
  if (estDate(section)) {
    if (valeur < 0) return '#'.repeat(8);
    return formaterDate(n, section, langue, date1904);
  }
  if (/General/i.test(section)) section = section.replace(/General/i, '0.##########');
  // A section of text alone ("zéro") shows just that text.
  if (!/[0#?]/.test(sansLitteraux(section))) return section.replace(/"([^"]*)"/g, '$1').replace(/\\(.)/g, '$1').replace(/_./g, ' ');
  // Fractions are not drawn as such here.
  if (/[0#?]\s*\/\s*[0-9#?]/.test(sansLitteraux(section))) return formaterGeneral(valeur, langue);
  return signe + formaterNombre(n, section, langue);
}
