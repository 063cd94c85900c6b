// The text of formulas: moving relative references (a shared formula in each cell it covers)
// and the "_xlfn." prefix that newer functions carry in the file.
import { lettresVersColonne, colonneVersLettres, LIGNES_MAX, COLONNES_MAX } from './xlsx_references.js';

// Applies `remplacer` to the parts of a formula outside texts in quotes, quoted sheet names
// and structured references ("Table[Colonne]").
function horsTextes(formule, remplacer) {
  let res = '';
  let libre = '';
  let i = 0;
  while (i < formule.length) {
    const ch = formule[i];
    if (ch === '"' || ch === "'" || ch === '[') {
      const fermant = ch === '[' ? ']' : ch;
      let j = i + 1;
      while (j < formule.length) {
        if (formule[j] === fermant) {
          if (ch !== '[' && formule[j + 1] === fermant) { j += 2; continue; }
          break;
        }
        j++;
      }
      res += remplacer(libre) + formule.slice(i, j + 1);
      libre = '';
      i = j + 1;
      continue;
    }
    libre += ch;
    i++;
  }
  return res + remplacer(libre);
}

const REF_CELLULE = /(?<![A-Za-z0-9_.$\\])(\$?)([A-Za-z]{1,3})(\$?)([0-9]{1,7})(?![A-Za-z0-9_(!])/g;

// Moves the relative references by (dl, dc); a reference pushed off the sheet becomes #REF!.
export function deplacerFormule(formule, dl, dc) {
  if (!dl && !dc) return formule;
  return horsTextes(formule, (morceau) => morceau.replace(REF_CELLULE, (tout, absC, lettres, absL, chiffres) => {
    const col = lettresVersColonne(lettres);
    const ligne = Number(chiffres);
    if (col > COLONNES_MAX || ligne < 1 || ligne > LIGNES_MAX) return tout;
    const nc = absC ? col : col + dc;
    const nl = absL ? ligne : ligne + dl;
    if (nc < 1 || nc > COLONNES_MAX || nl < 1 || nl > LIGNES_MAX) return '#REF!';
    return absC + colonneVersLettres(nc) + absL + nl;
  }));
}

// Functions newer than the first version of the file format: the file names them "_xlfn.NAME",
// and an office suite reading the bare name does not know them.
const RECENTES = new Set(`ACOT ACOTH AGGREGATE ARABIC BASE BETA.DIST BETA.INV BINOM.DIST BINOM.DIST.RANGE BINOM.INV
BITAND BITLSHIFT BITOR BITRSHIFT BITXOR CEILING.MATH CEILING.PRECISE CHISQ.DIST CHISQ.DIST.RT CHISQ.INV CHISQ.INV.RT
CHISQ.TEST COMBINA CONCAT CONFIDENCE.NORM CONFIDENCE.T COT COTH COVARIANCE.P COVARIANCE.S CSC CSCH DAYS DECIMAL
ERF.PRECISE ERFC.PRECISE EXPON.DIST F.DIST F.DIST.RT F.INV F.INV.RT F.TEST FILTER FLOOR.MATH FLOOR.PRECISE
FORECAST.LINEAR FORMULATEXT GAMMA GAMMA.DIST GAMMA.INV GAMMALN.PRECISE GAUSS HYPGEOM.DIST IFNA IFS IMCOSH IMCOT IMCSC
IMCSCH IMSEC IMSECH IMSINH IMTAN ISFORMULA ISOWEEKNUM LET LOGNORM.DIST LOGNORM.INV MAXIFS MINIFS MODE.MULT MODE.SNGL
NEGBINOM.DIST NETWORKDAYS.INTL NORM.DIST NORM.INV NORM.S.DIST NORM.S.INV NUMBERVALUE PDURATION PERCENTILE.EXC
PERCENTILE.INC PERCENTRANK.EXC PERCENTRANK.INC PERMUTATIONA PHI POISSON.DIST QUARTILE.EXC QUARTILE.INC RANDARRAY
RANK.AVG RANK.EQ RRI SEC SECH SEQUENCE SHEET SHEETS SKEW.P SORT SORTBY STDEV.P STDEV.S SWITCH T.DIST T.DIST.2T
T.DIST.RT T.INV T.INV.2T T.TEST TEXTJOIN UNICHAR UNICODE UNIQUE VAR.P VAR.S WEIBULL.DIST WORKDAY.INTL XLOOKUP XMATCH
XOR Z.TEST`.split(/\s+/));

const APPEL = /(?<![A-Za-z0-9_.])([A-Za-z][A-Za-z0-9.]*)(?=\s*\()/g;

// What the user typed -> what the file holds.
export function versFichier(formule) {
  return horsTextes(formule, (morceau) => morceau.replace(APPEL, (nom) => (RECENTES.has(nom.toUpperCase()) ? '_xlfn.' + nom.toUpperCase() : nom)));
}

// What the file holds -> what the user reads and the engine works out.
export function versSaisie(formule) {
  return horsTextes(formule, (morceau) => morceau.replace(/_xlfn\.|_xlws\./gi, ''));
}
