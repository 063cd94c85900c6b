// Workbooks (xlsx) in the offline editor: a grid per sheet, a formula bar, sheet tabs.
// The cells are changed in the sheets' XML in place (xlsx_classeur.js) and the formulas
// that depend on them recalculated (xlsx_calcul.js).
import { Classeur } from './xlsx_classeur.js';
import { formaterValeur } from './xlsx_format.js';
import { versSaisie } from './xlsx_formules.js';
import { colonneVersLettres, nomReference, lireReference, COLONNES_MAX, LIGNES_MAX } from './xlsx_references.js';

const TEXTES = {
  fr: { formule: 'Contenu de la cellule', feuilles: 'Feuilles', cellule: 'Cellule', protegee: 'Cellule protégée' },
  en: { formule: 'Cell content', feuilles: 'Sheets', cellule: 'Cell', protegee: 'Protected cell' },
  es: { formule: 'Contenido de la celda', feuilles: 'Hojas', cellule: 'Celda', protegee: 'Celda protegida' },
  it: { formule: 'Contenuto della cella', feuilles: 'Fogli', cellule: 'Cella', protegee: 'Cella protetta' },
  de: { formule: 'Zellinhalt', feuilles: 'Tabellenblätter', cellule: 'Zelle', protegee: 'Geschützte Zelle' },
};

const LIGNES_PAR_BLOC = 200;

const largeurPx = (largeur) => Math.max(Math.round(largeur * 7 + 5), 0);

export async function ouvrir(paquet, conteneur, contexte = {}) {
  const classeur = Classeur.ouvrir(paquet);
  const langue = String(contexte.langue || 'fr').slice(0, 2);
  classeur.langue = langue;
  const t = { ...(TEXTES[langue] || TEXTES.fr) };
  const doc = conteneur.ownerDocument;
  const lectureSeule = !!contexte.lectureSeule;

  const feuillesVues = classeur.feuilles.filter((f) => f.editable && f.visible);
  if (!feuillesVues.length) feuillesVues.push(...classeur.feuilles.filter((f) => f.editable));
  let feuille = feuillesVues[0] || null;
  let choix = { ligne: 1, col: 1 };
  let modifie = false;
  let lignesRendues = 0;
  let nbLignes = 0;
  let nbColonnes = 0;

  const racine = doc.createElement('div');
  racine.className = 'zx-classeur';
  const barre = doc.createElement('div');
  barre.className = 'zx-barre';
  const nom = doc.createElement('span');
  nom.className = 'zx-nom';
  nom.title = t.cellule;
  const saisie = doc.createElement('input');
  saisie.className = 'zx-formule';
  saisie.type = 'text';
  saisie.spellcheck = false;
  saisie.setAttribute('aria-label', t.formule);
  saisie.readOnly = lectureSeule;
  barre.append(nom, saisie);
  const grille = doc.createElement('div');
  grille.className = 'zx-grille';
  grille.tabIndex = 0;
  const onglets = doc.createElement('div');
  onglets.className = 'zx-onglets';
  onglets.setAttribute('role', 'tablist');
  onglets.setAttribute('aria-label', t.feuilles);
  racine.append(barre, grille, onglets);
  conteneur.replaceChildren(racine);

  let corps = null;
  let colonnesMasquees = new Set();

  const cellule = (l, c) => feuille && feuille.cellule(l, c);

  function affichage(c) {
    if (!c) return { texte: '', classe: '' };
    // Not worked out here: the office suite that opens the file next recalculates it.
    if (c.incalculable) return { texte: c.incalculable === 'boucle' ? '#CIRC!' : '#NAME?', classe: 'zx-centre' };
    const v = c.valeur;
    const texte = formaterValeur(v, feuille.codeFormat(c), langue, classeur.date1904);
    let classe = '';
    if (typeof v === 'number') classe = 'zx-nombre';
    else if (typeof v === 'boolean' || (v && typeof v === 'object')) classe = 'zx-centre';
    return { texte, classe };
  }

  // What the formula bar shows for a cell: its formula, else a value that reads back the same.
  function saisieDe(c) {
    if (!c) return '';
    const f = feuille.formuleDe(c);
    if (f !== null) return '=' + versSaisie(f);
    const v = c.valeur;
    if (v === null || v === undefined) return '';
    if (typeof v === 'number') return langue === 'fr' || langue === 'es' || langue === 'it' || langue === 'de'
      ? String(v).replace('.', ',') : String(v);
    if (typeof v === 'boolean') return langue === 'fr' ? (v ? 'VRAI' : 'FAUX') : (v ? 'TRUE' : 'FALSE');
    if (typeof v === 'object') return v.erreur || '';
    const lu = Classeur.lireSaisie(v, langue);
    return lu.type === 'texte' && lu.valeur === v ? v : "'" + v;
  }

  function remplirCase(td, l, c) {
    const { texte, classe } = affichage(cellule(l, c));
    td.textContent = texte;
    td.className = classe + (choix.ligne === l && choix.col === c ? ' zx-choisie' : '');
  }

  function rendreLignes(jusqua) {
    const fin = Math.min(jusqua, nbLignes);
    const fragment = doc.createDocumentFragment();
    for (let l = lignesRendues + 1; l <= fin; l++) {
      const tr = doc.createElement('tr');
      tr.dataset.ligne = String(l);
      if (feuille.ligneMasquee(l)) tr.hidden = true;
      const th = doc.createElement('th');
      th.className = 'zx-ligne';
      th.textContent = String(l);
      tr.appendChild(th);
      for (let c = 1; c <= nbColonnes; c++) {
        const td = doc.createElement('td');
        td.dataset.cellule = nomReference(l, c);
        // A merged range shows as its first cell over the whole range.
        const fusion = feuille.fusionDe(l, c);
        if (fusion && fusion.l1 === l && fusion.c1 === c) {
          td.colSpan = Math.min(fusion.c2, nbColonnes) - c + 1;
          td.rowSpan = fusion.l2 - l + 1;
        } else if (fusion) td.hidden = true;
        if (colonnesMasquees.has(c)) td.hidden = true;
        remplirCase(td, l, c);
        tr.appendChild(td);
      }
      fragment.appendChild(tr);
    }
    corps.appendChild(fragment);
    lignesRendues = Math.max(lignesRendues, fin);
  }

  function rendreFeuille() {
    lignesRendues = 0;
    grille.replaceChildren();
    if (!feuille) return;
    nbLignes = Math.min(Math.max(feuille.maxLigneContenu + 20, nbLignes, 50), LIGNES_MAX);
    nbColonnes = Math.min(Math.max(feuille.maxColContenu + 3, nbColonnes, 12), COLONNES_MAX);
    const table = doc.createElement('table');
    const colgroup = doc.createElement('colgroup');
    const colEntete = doc.createElement('col');
    colEntete.style.width = '44px';
    colgroup.appendChild(colEntete);
    const tete = doc.createElement('tr');
    tete.appendChild(doc.createElement('th'));
    colonnesMasquees = new Set();
    for (let c = 1; c <= nbColonnes; c++) {
      const largeur = feuille.largeurColonne(c);
      const col = doc.createElement('col');
      col.style.width = largeurPx(largeur) + 'px';
      colgroup.appendChild(col);
      const th = doc.createElement('th');
      th.textContent = colonneVersLettres(c);
      if (largeur === 0) {
        colonnesMasquees.add(c);
        col.hidden = true;
        th.hidden = true;
      }
      tete.appendChild(th);
    }
    const thead = doc.createElement('thead');
    thead.appendChild(tete);
    corps = doc.createElement('tbody');
    table.append(colgroup, thead, corps);
    grille.appendChild(table);
    rendreLignes(LIGNES_PAR_BLOC);
  }

  function rendreOnglets() {
    onglets.replaceChildren();
    for (const f of feuillesVues) {
      const b = doc.createElement('button');
      b.type = 'button';
      b.setAttribute('role', 'tab');
      b.textContent = f.nom;
      b.setAttribute('aria-selected', String(f === feuille));
      b.addEventListener('click', () => {
        if (f === feuille) return;
        valider();
        feuille = f;
        choix = { ligne: 1, col: 1 };
        nbLignes = 0;
        nbColonnes = 0;
        rendreOnglets();
        rendreFeuille();
        selectionner(1, 1);
      });
      onglets.appendChild(b);
    }
  }

  const caseDe = (l, c) => grille.querySelector(`td[data-cellule="${nomReference(l, c)}"]`);

  function selectionner(l, c) {
    l = Math.min(Math.max(l, 1), LIGNES_MAX);
    c = Math.min(Math.max(c, 1), COLONNES_MAX);
    if (l > nbLignes) { nbLignes = Math.min(l + 20, LIGNES_MAX); }
    if (c > nbColonnes) {
      // Further right than drawn: the grid grows.
      nbColonnes = Math.min(c + 5, COLONNES_MAX);
      rendreFeuille();
    }
    if (l > lignesRendues) rendreLignes(l + LIGNES_PAR_BLOC);
    caseDe(choix.ligne, choix.col)?.classList.remove('zx-choisie');
    choix = { ligne: l, col: c };
    const td = caseDe(l, c);
    if (td) {
      td.classList.add('zx-choisie');
      if (typeof td.scrollIntoView === 'function') td.scrollIntoView({ block: 'nearest', inline: 'nearest' });
    }
    nom.textContent = nomReference(l, c);
    saisie.value = saisieDe(cellule(l, c));
    const protegee = !feuille.modifiable(l, c);
    saisie.readOnly = lectureSeule || protegee;
    saisie.title = protegee ? t.protegee : '';
    if (typeof contexte.signalerPosition === 'function') contexte.signalerPosition();
  }

  function rafraichir(liste) {
    for (const { feuille: f, ligne, col } of liste) {
      if (f !== feuille) continue;
      const td = caseDe(ligne, col);
      if (td) remplirCase(td, ligne, col);
    }
  }

  // Undo and redo of committed cells, a step being one entry or one paste (what is being typed
  // has the input's own undo).
  const annuler = [];
  const refaire = [];

  function apres(changees) {
    rafraichir(changees);
    modifie = true;
    if (typeof contexte.signalerModification === 'function') contexte.signalerModification();
  }

  // Changes cells [{ ligne, col, texte }] of the current sheet as one step.
  function changer(liste) {
    const pas = [];
    const changees = [];
    for (const { ligne, col, texte } of liste) {
      if (!feuille.modifiable(ligne, col)) continue;
      const avant = saisieDe(cellule(ligne, col));
      if (avant === texte) continue;
      pas.push({ ligne, col, avant, apres: texte });
      changees.push(...classeur.modifier(feuille, ligne, col, texte));
    }
    if (!pas.length) return false;
    annuler.push({ feuille, pas });
    refaire.length = 0;
    apres(changees);
    return true;
  }

  function rejouer(depuis, vers, cle) {
    const etape = depuis.pop();
    if (!etape || lectureSeule) return;
    vers.push(etape);
    if (etape.feuille !== feuille) {
      feuille = etape.feuille;
      nbLignes = 0;
      nbColonnes = 0;
      rendreOnglets();
      rendreFeuille();
    }
    const ordre = cle === 'avant' ? etape.pas.slice().reverse() : etape.pas;
    const changees = [];
    for (const p of ordre) changees.push(...classeur.modifier(etape.feuille, p.ligne, p.col, p[cle]));
    selectionner(etape.pas[0].ligne, etape.pas[0].col);
    apres(changees);
  }

  function valider() {
    if (lectureSeule || !feuille) return false;
    const fait = changer([{ ligne: choix.ligne, col: choix.col, texte: saisie.value }]);
    if (fait) saisie.value = saisieDe(cellule(choix.ligne, choix.col));
    return fait;
  }

  // Tab-separated text (what office suites put on the clipboard) from the chosen cell on.
  function coller(texte) {
    if (lectureSeule || !feuille) return;
    const lignes = texte.replace(/\r\n?/g, '\n').replace(/\n$/, '').split('\n');
    const liste = [];
    lignes.forEach((ligne, i) => ligne.split('\t').forEach((brut, j) => {
      const val = /^".*"$/s.test(brut) ? brut.slice(1, -1).replace(/""/g, '"') : brut;
      const l = choix.ligne + i;
      const c = choix.col + j;
      if (l <= LIGNES_MAX && c <= COLONNES_MAX) liste.push({ ligne: l, col: c, texte: val });
    }));
    if (!changer(liste)) return;
    const horsGrille = liste.some((x) => x.col > nbColonnes || x.ligne > nbLignes);
    if (horsGrille) {
      const { ligne, col } = choix;
      rendreFeuille();
      selectionner(ligne, col);
    } else {
      saisie.value = saisieDe(cellule(choix.ligne, choix.col));
    }
  }

  const dansSaisie = () => doc.activeElement === saisie;
  grille.addEventListener('copy', (ev) => {
    if (dansSaisie() || !ev.clipboardData) return;
    ev.preventDefault();
    ev.clipboardData.setData('text/plain', affichage(cellule(choix.ligne, choix.col)).texte);
  });
  grille.addEventListener('cut', (ev) => {
    if (dansSaisie() || !ev.clipboardData) return;
    ev.preventDefault();
    ev.clipboardData.setData('text/plain', affichage(cellule(choix.ligne, choix.col)).texte);
    if (!saisie.readOnly) changer([{ ligne: choix.ligne, col: choix.col, texte: '' }]);
    saisie.value = saisieDe(cellule(choix.ligne, choix.col));
  });
  grille.addEventListener('paste', (ev) => {
    if (dansSaisie() || !ev.clipboardData) return;
    ev.preventDefault();
    coller(ev.clipboardData.getData('text/plain'));
  });

  grille.addEventListener('click', (ev) => {
    const td = ev.target.closest && ev.target.closest('td[data-cellule]');
    if (!td) return;
    valider();
    const l = Number(td.parentNode.dataset.ligne);
    const c = Array.prototype.indexOf.call(td.parentNode.children, td);
    selectionner(l, c);
  });
  grille.addEventListener('dblclick', () => { if (!lectureSeule) saisie.focus(); });
  grille.addEventListener('scroll', () => {
    if (grille.scrollTop + grille.clientHeight > grille.scrollHeight - 400 && lignesRendues < nbLignes) {
      rendreLignes(lignesRendues + LIGNES_PAR_BLOC);
    }
  });
  grille.addEventListener('keydown', (ev) => {
    if ((ev.ctrlKey || ev.metaKey) && !ev.altKey && /^[zy]$/i.test(ev.key)) {
      ev.preventDefault();
      const refaireDemande = ev.key.toLowerCase() === 'y' || ev.shiftKey;
      if (refaireDemande) rejouer(refaire, annuler, 'apres');
      else rejouer(annuler, refaire, 'avant');
      return;
    }
    if (ev.ctrlKey || ev.metaKey || ev.altKey) return;
    const depl = { ArrowUp: [-1, 0], ArrowDown: [1, 0], ArrowLeft: [0, -1], ArrowRight: [0, 1], Tab: [0, ev.shiftKey ? -1 : 1] }[ev.key];
    if (depl) {
      ev.preventDefault();
      selectionner(choix.ligne + depl[0], choix.col + depl[1]);
    } else if (ev.key === 'Enter' || ev.key === 'F2') {
      ev.preventDefault();
      if (!lectureSeule) saisie.focus();
    } else if (saisie.readOnly) {
      // Nothing to type into.
    } else if (ev.key === 'Delete' || ev.key === 'Backspace') {
      ev.preventDefault();
      saisie.value = '';
      valider();
    } else if (ev.key.length === 1) {
      ev.preventDefault();
      saisie.value = ev.key;
      saisie.focus();
    }
  });
  saisie.addEventListener('keydown', (ev) => {
    if (ev.key === 'Enter' || ev.key === 'Tab') {
      ev.preventDefault();
      valider();
      if (ev.key === 'Enter') selectionner(choix.ligne + (ev.shiftKey ? -1 : 1), choix.col);
      else selectionner(choix.ligne, choix.col + (ev.shiftKey ? -1 : 1));
      grille.focus();
    } else if (ev.key === 'Escape') {
      ev.preventDefault();
      saisie.value = saisieDe(cellule(choix.ligne, choix.col));
      grille.focus();
    }
  });
  saisie.addEventListener('change', () => { valider(); });

  // The position of the address ("feuille", "cellule") when the document is reopened.
  const pos = contexte.position || {};
  if (Number.isInteger(pos.feuille) && feuillesVues[pos.feuille - 1]) feuille = feuillesVues[pos.feuille - 1];
  rendreOnglets();
  rendreFeuille();
  const depart = (typeof pos.cellule === 'string' && lireReference(pos.cellule)) || { ligne: 1, col: 1 };
  selectionner(depart.ligne, depart.col);

  return {
    enregistrer() {
      valider();
      return classeur.enregistrer();
    },
    // Changed since opening (the page keeps its own saved state).
    modifie: () => modifie,
    position: () => ({ feuille: feuillesVues.indexOf(feuille) + 1, cellule: nomReference(choix.ligne, choix.col) }),
    fermer() {
      racine.remove();
    },
    // The sheet tabs, then the shown rows of the current sheet (tab between cells).
    texteVisible() {
      const lignes = [feuillesVues.map((f) => f.nom).join(' | ')];
      for (const tr of Array.from(corps ? corps.children : [])) {
        const cases = Array.from(tr.querySelectorAll('td')).map((td) => td.textContent);
        while (cases.length && cases[cases.length - 1] === '') cases.pop();
        if (cases.length) lignes.push(cases.join('\t'));
      }
      return lignes.join('\n');
    },
  };
}
