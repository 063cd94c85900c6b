// Presentations (pptx) in the offline editor: the slides in order (moved up and down), the
// text of their shapes edited in place, and a slideshow in a window of its own.
import { Presentation } from './pptx_presentation.js';
import { rendreDiapo, allureForme, placer, marges } from './pptx_rendu.js';

const TEXTES = {
  fr: { diaporama: 'Diaporama', monter: 'Monter', descendre: 'Descendre', fin: 'Fin du diaporama', diapo: 'Diapositive', masquee: 'masquée', diapos: 'Diapositives' },
  en: { diaporama: 'Slideshow', monter: 'Move up', descendre: 'Move down', fin: 'End of slideshow', diapo: 'Slide', masquee: 'hidden', diapos: 'Slides' },
  es: { diaporama: 'Presentación', monter: 'Subir', descendre: 'Bajar', fin: 'Fin de la presentación', diapo: 'Diapositiva', masquee: 'oculta', diapos: 'Diapositivas' },
  it: { diaporama: 'Presentazione', monter: 'Sposta su', descendre: 'Sposta giù', fin: 'Fine della presentazione', diapo: 'Diapositiva', masquee: 'nascosta', diapos: 'Diapositive' },
  de: { diaporama: 'Bildschirmpräsentation', monter: 'Nach oben', descendre: 'Nach unten', fin: 'Ende der Bildschirmpräsentation', diapo: 'Folie', masquee: 'ausgeblendet', diapos: 'Folien' },
};

const LARGEUR_SCENE = 960;
const EMU_PAR_POINT = 12700;

export async function ouvrir(paquet, conteneur, contexte = {}) {
  const presentation = Presentation.ouvrir(paquet);
  const langue = String(contexte.langue || 'fr').slice(0, 2);
  const t = TEXTES[langue] || TEXTES.fr;
  const doc = conteneur.ownerDocument;
  const lectureSeule = !!contexte.lectureSeule;
  let modifie = false;
  let courante = 0;
  let diaporama = null;

  const pos = contexte.position || {};
  if (Number.isInteger(pos.diapo) && pos.diapo >= 1 && pos.diapo <= presentation.diapos.length) courante = pos.diapo - 1;

  const racine = doc.createElement('div');
  racine.className = 'zp-presentation';
  const outils = doc.createElement('div');
  outils.className = 'zp-outils';
  const boutonDiaporama = doc.createElement('button');
  boutonDiaporama.type = 'button';
  boutonDiaporama.className = 'zp-lancer';
  boutonDiaporama.textContent = t.diaporama;
  outils.appendChild(boutonDiaporama);
  const corps = doc.createElement('div');
  corps.className = 'zp-corps';
  const liste = doc.createElement('ol');
  liste.className = 'zp-liste';
  liste.setAttribute('aria-label', t.diapos);
  const scene = doc.createElement('div');
  scene.className = 'zp-scene';
  corps.append(liste, scene);
  racine.append(outils, corps);
  conteneur.replaceChildren(racine);

  function signaler() {
    modifie = true;
    if (typeof contexte.signalerModification === 'function') contexte.signalerModification();
  }

  function rendreListe() {
    liste.replaceChildren();
    presentation.diapos.forEach((d, i) => {
      const li = doc.createElement('li');
      li.className = 'zp-vignette' + (i === courante ? ' zp-courante' : '') + (d.masquee ? ' zp-masquee' : '');
      const titre = doc.createElement('button');
      titre.type = 'button';
      titre.className = 'zp-titre';
      titre.textContent = `${i + 1}. ${d.titre() || t.diapo}${d.masquee ? ` (${t.masquee})` : ''}`;
      titre.addEventListener('click', () => aller(i));
      li.appendChild(titre);
      if (!lectureSeule) {
        for (const [classe, texte, vers] of [['zp-monter', t.monter, i - 1], ['zp-descendre', t.descendre, i + 1]]) {
          const b = doc.createElement('button');
          b.type = 'button';
          b.className = classe;
          b.textContent = classe === 'zp-monter' ? '↑' : '↓';
          b.title = texte;
          b.setAttribute('aria-label', texte);
          b.disabled = vers < 0 || vers >= presentation.diapos.length;
          b.addEventListener('click', () => deplacer(i, vers));
          li.appendChild(b);
        }
      }
      liste.appendChild(li);
    });
  }

  function deplacer(de, vers) {
    if (lectureSeule || !presentation.deplacer(de, vers)) return;
    if (courante === de) courante = vers;
    else if (courante === vers) courante = de;
    rendreListe();
    signaler();
  }

  // A text area over each text shape, in the shape's place and first look.
  function zoneTexte(diapo, forme, position, k) {
    if (!forme.txBody) return null;
    const allure = allureForme(diapo, forme);
    const zone = doc.createElement('textarea');
    zone.className = forme.cellule ? 'zp-texte zp-cellule' : 'zp-texte';
    placer(zone, position, k);
    zone.value = diapo.texteForme(forme);
    zone.readOnly = lectureSeule;
    zone.spellcheck = true;
    zone.style.fontSize = `${allure.points * EMU_PAR_POINT * k}px`;
    zone.style.padding = marges(forme, k);
    zone.style.fontWeight = allure.gras ? 'bold' : 'normal';
    zone.style.fontStyle = allure.italique ? 'italic' : 'normal';
    zone.style.textAlign = allure.aligne;
    if (allure.couleur) zone.style.color = allure.couleur;
    if (forme.remplissage) zone.style.background = forme.remplissage;
    zone.setAttribute('aria-label', forme.nom || t.diapo);
    zone.addEventListener('input', () => {
      if (lectureSeule) return;
      if (diapo.modifierTexte(forme, zone.value)) {
        signaler();
        const bouton = liste.children[presentation.diapos.indexOf(diapo)]?.querySelector('.zp-titre');
        if (bouton) bouton.textContent = `${presentation.diapos.indexOf(diapo) + 1}. ${diapo.titre() || t.diapo}`;
      }
    });
    return zone;
  }

  function rendreScene() {
    const diapo = presentation.diapos[courante];
    scene.replaceChildren();
    if (diapo) scene.appendChild(rendreDiapo(doc, diapo, LARGEUR_SCENE, (forme, position, k) => zoneTexte(diapo, forme, position, k)));
  }

  function aller(i) {
    if (i < 0 || i >= presentation.diapos.length) return;
    courante = i;
    rendreListe();
    rendreScene();
    if (typeof contexte.signalerPosition === 'function') contexte.signalerPosition();
  }

  // ---- slideshow ----

  function lancer() {
    if (diaporama) {
      diaporama.montrer();
      return;
    }
    const fenetre = typeof contexte.ouvrirFenetre === 'function' ? contexte.ouvrirFenetre('about:blank', 'zizuze-diaporama') : null;
    diaporama = fenetre ? surFenetre(fenetre) : surPage();
    diaporama.montrer();
  }

  function surFenetre(fenetre) {
    const d = fenetre.document;
    d.open?.();
    d.write?.('<!doctype html><html><head><meta charset="utf-8"><title></title></head><body></body></html>');
    d.close?.();
    d.title = t.diaporama;
    const racineShow = d.body || d.documentElement.appendChild(d.createElement('body'));
    const show = nouveauDiaporama(d, racineShow, () => ({ l: fenetre.innerWidth || 1280, h: fenetre.innerHeight || 720 }));
    d.addEventListener('keydown', show.touche);
    const quitter = () => {
      if (diaporama !== show) return;
      diaporama = null;
      try { fenetre.close(); } catch { /* already gone */ }
      // The application forgets the windows of slideshows the page closed itself.
      Promise.resolve(typeof contexte.commande === 'function' ? contexte.commande('office_fermer_diaporamas') : null).catch(() => {});
    };
    fenetre.addEventListener?.('resize', () => show.dessiner());
    // Closed by the user: nothing left to close.
    fenetre.addEventListener?.('pagehide', () => { if (diaporama === show) diaporama = null; });
    show.quitter = quitter;
    show.montrer = () => { try { fenetre.focus(); } catch { /* best effort */ } show.dessiner(); };
    return show;
  }

  function surPage() {
    const couche = doc.createElement('div');
    couche.className = 'zp-diaporama-page';
    couche.tabIndex = 0;
    doc.body.appendChild(couche);
    const show = nouveauDiaporama(doc, couche, () => ({ l: doc.defaultView?.innerWidth || 1280, h: doc.defaultView?.innerHeight || 720 }));
    couche.addEventListener('keydown', show.touche);
    show.quitter = () => {
      if (diaporama !== show) return;
      diaporama = null;
      couche.remove();
    };
    show.montrer = () => { couche.focus?.(); show.dessiner(); };
    return show;
  }

  function nouveauDiaporama(d, surface, taille) {
    const visibles = () => presentation.diapos.filter((x) => !x.masquee);
    const depart = presentation.diapos[courante];
    let i = Math.max(visibles().indexOf(depart), 0);
    const show = {
      fenetreDoc: d,
      indice: () => i,
      dessiner() {
        const liste = visibles();
        surface.replaceChildren();
        Object.assign(surface.style, { margin: '0', background: '#000', display: 'flex', alignItems: 'center', justifyContent: 'center',
          position: surface === d.body ? 'static' : 'fixed', inset: '0', height: '100vh', overflow: 'hidden', cursor: 'pointer' });
        if (i >= liste.length) {
          const fin = d.createElement('div');
          fin.className = 'zp-fin';
          fin.textContent = t.fin;
          Object.assign(fin.style, { color: '#ccc', font: '20px system-ui,sans-serif' });
          surface.appendChild(fin);
          return;
        }
        const { l, h } = taille();
        const largeur = Math.min(l, h * presentation.largeur / presentation.hauteur);
        surface.appendChild(rendreDiapo(d, liste[i], largeur));
      },
      suivante() { i = Math.min(i + 1, visibles().length); show.dessiner(); },
      precedente() { i = Math.max(i - 1, 0); show.dessiner(); },
      touche(ev) {
        if (['ArrowRight', 'ArrowDown', 'PageDown', ' ', 'Enter', 'n'].includes(ev.key)) {
          ev.preventDefault();
          if (i >= visibles().length) show.quitter(); else show.suivante();
        } else if (['ArrowLeft', 'ArrowUp', 'PageUp', 'Backspace', 'p'].includes(ev.key)) {
          ev.preventDefault();
          show.precedente();
        } else if (ev.key === 'Home') { ev.preventDefault(); i = 0; show.dessiner(); }
        else if (ev.key === 'End') { ev.preventDefault(); i = Math.max(visibles().length - 1, 0); show.dessiner(); }
        else if (ev.key === 'Escape') { ev.preventDefault(); show.quitter(); }
      },
    };
    surface.addEventListener('click', () => { if (i >= visibles().length) show.quitter(); else show.suivante(); });
    return show;
  }

  boutonDiaporama.addEventListener('click', lancer);
  // In the list: arrows go from slide to slide, Alt+arrows move the current slide.
  liste.addEventListener('keydown', (ev) => {
    const pas = { ArrowUp: -1, ArrowDown: 1, PageUp: -1, PageDown: 1 }[ev.key];
    if (!pas || ev.ctrlKey || ev.metaKey) return;
    ev.preventDefault();
    if (ev.altKey) deplacer(courante, courante + pas);
    else aller(courante + pas);
    liste.children[courante]?.querySelector('.zp-titre')?.focus();
  });

  rendreListe();
  rendreScene();

  return {
    outils,
    enregistrer() {
      return presentation.enregistrer();
    },
    // Changed since opening (the page keeps its own saved state).
    modifie: () => modifie,
    position: () => ({ diapo: courante + 1 }),
    fermer() {
      if (diaporama) diaporama.quitter();
      racine.remove();
    },
    // The slides' titles in order, then the text of the shown slide's shapes.
    texteVisible() {
      const titres = presentation.diapos.map((d, i) => `${i + 1}. ${d.titre()}`);
      const textes = Array.from(scene.querySelectorAll('.zp-texte')).map((z) => z.value).filter((v) => v.trim());
      return [...titres, '', ...textes].join('\n');
    },
  };
}
