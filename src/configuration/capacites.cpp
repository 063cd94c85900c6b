#include "configuration/capacites.hpp"

#include <optional>
#include <string>

namespace zizuze::configuration {

namespace {

struct Definition {
    const char* identifiant;
    std::vector<const char*> fenetres;
    bool pages_propres;
    bool pages_site;
    std::vector<const char*> permissions; // the application's, by bare identifier
    std::vector<const char*> plugins;     // "<owner>:<identifier>"
    // Address patterns that open_url may open; empty: open_url not granted.
    std::vector<const char*> ouverture;
};

// Capabilities that admit site pages also get the notification plug-in's default set and,
// scoped by `ouverture`, the opener's allow-open-url.
const std::vector<Definition>& definitions()
{
    static const std::vector<Definition> d = {
    {
        "acces-principale-site",
        {"main"},
        false,
        true,
        {
            "allow-agenda-annuler", "allow-agenda-connecter", "allow-agenda-deconnecter",
            "allow-agenda-etat", "allow-agenda-ics-ajouter", "allow-agenda-ics-lire", "allow-agenda-lire",
            "allow-archives-compte", "allow-archives-ouvrir-fenetre", "allow-archives-ouvrir-octets",
            "allow-capture-native-arreter", "allow-capture-native-demarrer", "allow-capture-native-etat",
            "allow-capture-native-lire", "allow-capture-native-regler", "allow-capture-native-repli",
            "allow-capture-native-sonder", "allow-choisir-fichiers", "allow-cle-e2e-coffre",
            "allow-controle-acces-local", "allow-controle-arreter", "allow-controle-complet-disponible",
            "allow-controle-demarrer", "allow-controle-entree", "allow-controle-ouvrir-fenetre",
            "allow-controle-sas-disponible", "allow-controle-viser", "allow-controle-vivant",
            "allow-controle-zone", "allow-demarrage-auto-etat", "allow-demarrage-auto-regler",
            "allow-documents-choisir-fichiers", "allow-ecrans-ajouter-dossier",
            "allow-ecrans-choisir-dossier", "allow-ecrans-cle-billets", "allow-ecrans-etat",
            "allow-ecrans-nouvelles-cles", "allow-ecrans-recevoir-ici", "allow-ecrans-regler",
            "allow-ecrans-retirer-dossier", "allow-ecrire-pdf-ouvert", "allow-enregistrer-document-local",
            "allow-enregistrer-fichier-sous", "allow-enregistrer-pdf-sous", "allow-fenetre-protegee",
            "allow-fenetre-theme", "allow-fenetres-a-part-fermer", "allow-fermeture-confirmee",
            "allow-image-ouvrir-fenetre", "allow-image-reglage-par-defaut", "allow-imprimer-pdf",
            "allow-jeu-ouvrir-fenetre", "allow-jeu-principale-devant", "allow-lire-presse-papiers-images",
            "allow-maj-etat", "allow-maj-installer", "allow-maj-regler-auto", "allow-maj-sonnerie",
            "allow-maj-telecharger", "allow-maj-verifier", "allow-mediatheque-a-verifier",
            "allow-mediatheque-corriger", "allow-mediatheque-corriger-reperes",
            "allow-mediatheque-dictee-attendre", "allow-mediatheque-dictee-rendre", "allow-mediatheque-etat",
            "allow-mediatheque-installer-outils", "allow-mediatheque-regler",
            "allow-mediatheque-regler-enfants", "allow-mediatheque-regler-saga",
            "allow-mediatheque-regler-sources", "allow-mediatheque-reperes", "allow-mediatheque-rescanner",
            "allow-mediatheque-resume-enfants", "allow-mediatheque-resume-ia-rendre",
            "allow-mediatheque-resume-ia-suivant", "allow-mediatheque-sagas",
            "allow-mediatheque-tache-echec", "allow-mediatheque-tache-finir",
            "allow-mediatheque-tache-morceau", "allow-mediatheque-tache-segments",
            "allow-mediatheque-tache-suivante", "allow-mediatheque-tmdb-effacer",
            "allow-mediatheque-tmdb-enregistrer", "allow-mediatheque-tmdb-verifier", "allow-mfpc-ajouter",
            "allow-mfpc-enregistrer-reglages", "allow-mfpc-etat", "allow-mfpc-lire", "allow-mfpc-lister",
            "allow-mfpc-noter-copie", "allow-mfpc-oublier-copie", "allow-mfpc-ouvrir", "allow-mfpc-reglages",
            "allow-mfpc-tout", "allow-monpc-activer", "allow-monpc-ajouter-dossier",
            "allow-monpc-couper-tout", "allow-monpc-demande", "allow-monpc-droit", "allow-monpc-ecrire",
            "allow-monpc-journal", "allow-monpc-lire", "allow-monpc-notifier",
            "allow-monpc-oublier-telephone", "allow-monpc-pem", "allow-monpc-reglages",
            "allow-monpc-retirer-dossier", "allow-monpc-veille", "allow-musique-ouvrir-fenetre",
            "allow-musique-partages-ecrire", "allow-musique-partages-etat", "allow-musique-partages-garder",
            "allow-musique-partages-retirer", "allow-musique-partages-telechargement",
            "allow-musique-reglages-actualiser", "allow-musique-reglages-ajouter-dossier",
            "allow-musique-reglages-etat", "allow-musique-reglages-retirer-dossier",
            "allow-note-a-part-fantome", "allow-note-a-part-ouvrir", "allow-notes-a-part-liste",
            "allow-notes-a-part-menu", "allow-notif-afficher", "allow-notif-fenetre-devant",
            "allow-notif-groupes-affiches", "allow-notif-retirer", "allow-office-nouveau-fichier-pc",
            "allow-office-ouvrir-fenetre", "allow-ouvrir-document-local", "allow-partage-capacites",
            "allow-partage-choisir", "allow-partage-fermer", "allow-partage-terminer",
            "allow-pdf-ouvrir-fenetre", "allow-permissions-mac-demander", "allow-permissions-mac-etat",
            "allow-permissions-mac-reglages", "allow-permissions-windows-etat",
            "allow-permissions-windows-reglages", "allow-prendre-document-ouvert",
            "allow-prendre-pdf-ouvert", "allow-quitter-choix-etat", "allow-quitter-choix-oublier",
            "allow-raccourci-creer", "allow-raccourci-possible", "allow-son-mac-arreter",
            "allow-son-mac-demarrer", "allow-son-mac-lire", "allow-travail-non-enregistre",
            "allow-vconv-ouvrir-fenetre", "allow-veille-bloquer", "allow-version-pelto",
            "allow-video-ouvrir-vide", "allow-vitre-dessiner", "allow-vitre-fermer", "allow-vitre-ouvrir",
            "allow-vitre-vivant",
        },
        {"opener:allow-reveal-item-in-dir"},
        {"https://*", "mailto:*"},
    },
    {
        "acces-principale-locale",
        {"main"},
        true,
        false,
        {
            "allow-ohl-nouveau", "allow-ohl-ouvrir-fichier", "allow-ohl-ouvrir-recent", "allow-ohl-recents",
            "allow-ohl-reessayer", "allow-version-pelto",
        },
        {},
        {},
    },
    {
        "acces-archives",
        {"archives-*"},
        true,
        true,
        {
            "allow-archives-ajouter-sources", "allow-archives-analyse", "allow-archives-apercu",
            "allow-archives-choisir", "allow-archives-creer", "allow-archives-extraire",
            "allow-archives-fermer", "allow-archives-glisser", "allow-archives-infos",
            "allow-archives-montrer", "allow-archives-octets-archive", "allow-archives-ouvrir-fenetre",
            "allow-archives-ouvrir-octets", "allow-archives-reparer", "allow-archives-retirer-source",
            "allow-archives-sources", "allow-archives-tache", "allow-archives-tache-annuler",
            "allow-archives-tache-pause", "allow-archives-tester", "allow-document-note",
            "allow-document-position", "allow-fenetre-theme", "allow-messagerie-etat",
            "allow-messagerie-rouvrir", "allow-version-pelto",
        },
        {},
        {"https://*", "mailto:*"},
    },
    {
        "acces-controle",
        {"controle-*"},
        true,
        true,
        {
            "allow-controle-fermer-fenetre", "allow-controle-plein-ecran", "allow-fenetre-theme",
            "allow-veille-bloquer", "allow-version-pelto",
        },
        {},
        {"https://*"},
    },
    {
        "acces-office",
        {"office-*"},
        false,
        true,
        {
            "allow-correcteur-lire", "allow-correcteur-oublier", "allow-correcteur-telecharger",
            "allow-document-note", "allow-document-position", "allow-enregistrer-fichier-sous",
            "allow-fenetre-theme", "allow-fermeture-confirmee", "allow-imprimer-pdf", "allow-messagerie-etat",
            "allow-messagerie-rouvrir",
            "allow-office-enregistrer-fichier-pc", "allow-office-enregistrer-sous-pc", "allow-office-fermer",
            "allow-office-fermer-diaporamas", "allow-office-fermeture-recue",
            "allow-office-prendre-fichier-pc", "allow-synonymes-lire", "allow-synonymes-telecharger",
            "allow-travail-non-enregistre", "allow-version-pelto",
        },
        {},
        {"https://*", "mailto:*"},
    },
    {
        "acces-office-locale",
        {"office-*"},
        true,
        false,
        {
            "allow-correcteur-lire", "allow-correcteur-oublier", "allow-correcteur-telecharger",
            "allow-document-note", "allow-document-position", "allow-enregistrer-fichier-sous", "allow-imprimer-pdf",
            "allow-office-brouillon-ecrire", "allow-office-brouillon-effacer", "allow-office-brouillon-lire",
            "allow-office-enregistrer-fichier-pc",
            "allow-office-enregistrer-sous-pc", "allow-office-fermer", "allow-office-fermer-diaporamas",
            "allow-office-fermeture-recue", "allow-office-prendre-fichier-pc", "allow-ohl-ouvrir-zizuze",
            "allow-ohl-site-joignable", "allow-synonymes-lire", "allow-synonymes-telecharger",
            "allow-version-pelto",
        },
        {},
        {},
    },
    {
        "acces-image",
        {"image-*"},
        true,
        true,
        {
            "allow-document-note", "allow-document-position", "allow-enregistrer-fichier-sous",
            "allow-fenetre-theme", "allow-fermeture-confirmee", "allow-image-enregistrer-copie-pc",
            "allow-image-enregistrer-fichier-pc",
            "allow-image-fermer", "allow-image-heic-en-jpeg", "allow-image-ouvrir-fenetre",
            "allow-image-prendre-fichier-pc", "allow-image-voisine", "allow-imprimer-pdf",
            "allow-messagerie-etat", "allow-messagerie-rouvrir", "allow-office-fermeture-recue",
            "allow-travail-non-enregistre", "allow-version-pelto",
        },
        {"core:window:allow-set-fullscreen"},
        {"https://*", "mailto:*"},
    },
    {
        "acces-jeu",
        {"jeu-*"},
        true,
        true,
        {
            "allow-fenetre-theme", "allow-jeu-fermer-fenetre", "allow-jeu-fermeture-recue",
            "allow-jeu-plein-ecran", "allow-jeu-reduire", "allow-version-pelto",
        },
        {},
        {"https://*"},
    },
    {
        "acces-mini",
        {"mini-agenda", "mini-liste", "mini-notes", "mini-soin"},
        true,
        true,
        {
            "allow-fenetre-theme", "allow-mini-etat", "allow-mini-fermer", "allow-mini-ouvrir-principale",
            "allow-mini-premier-plan", "allow-mini-retenir-liste", "allow-note-a-part-ouvrir",
            "allow-notes-a-part-liste",
        },
        {"core:window:allow-start-dragging"},
        {"https://*"},
    },
    {
        "acces-musique",
        {"musique", "musique-mini"},
        true,
        true,
        {
            "allow-document-note", "allow-document-position", "allow-fenetre-theme", "allow-messagerie-etat",
            "allow-messagerie-rouvrir", "allow-musique-a-jouer", "allow-musique-actualiser",
            "allow-musique-ajouter-dossier", "allow-musique-bibliotheque", "allow-musique-chant-ajouter",
            "allow-musique-chant-supprimer", "allow-musique-chants", "allow-musique-etat",
            "allow-musique-exporter-liste", "allow-musique-ia-annuler", "allow-musique-ia-etat",
            "allow-musique-ia-lancer", "allow-musique-ia-modele", "allow-musique-ia-pcm",
            "allow-musique-ia-studio", "allow-musique-importer-liste", "allow-musique-indexation",
            "allow-musique-karaoke-enregistrer", "allow-musique-karaoke-finir",
            "allow-musique-karaoke-paroles", "allow-musique-karaoke-piste",
            "allow-musique-karaoke-supprimer", "allow-musique-karaokes", "allow-musique-mini",
            "allow-musique-modifier-etiquettes", "allow-musique-montrer", "allow-musique-paroles",
            "allow-musique-paroles-enregistrer", "allow-musique-pochette-album",
            "allow-musique-retenir-gain", "allow-musique-retirer-dossier", "allow-musique-sortie-audio",
            "allow-version-pelto",
        },
        {"core:window:allow-set-fullscreen", "core:window:allow-start-dragging"},
        {"https://*", "mailto:*"},
    },
    {
        "acces-note",
        {"note-*"},
        true,
        true,
        {
            "allow-fenetre-theme", "allow-messagerie-etat", "allow-messagerie-rouvrir",
            "allow-note-a-part-etat", "allow-note-a-part-fermer", "allow-note-a-part-premier-plan",
            "allow-note-a-part-rouvrir",
        },
        {"core:window:allow-start-dragging"},
        {"https://*"},
    },
    {
        "acces-pdf",
        {"pdf-*"},
        true,
        true,
        {
            "allow-choisir-fichiers", "allow-document-note", "allow-document-position",
            "allow-ecrire-pdf-ouvert", "allow-enregistrer-document-local", "allow-enregistrer-pdf-sous",
            "allow-fenetre-theme", "allow-fermeture-confirmee", "allow-imprimer-pdf",
            "allow-lire-presse-papiers-images", "allow-messagerie-etat", "allow-messagerie-rouvrir",
            "allow-pdf-fermer", "allow-pdf-prendre-fichier-pc", "allow-travail-non-enregistre",
            "allow-version-pelto",
        },
        {"opener:allow-reveal-item-in-dir"},
        {"https://*", "mailto:*"},
    },
    {
        "acces-texte",
        {"texte-*"},
        true,
        true,
        {
            "allow-document-note", "allow-document-position", "allow-fenetre-theme", "allow-fermeture-confirmee",
            "allow-imprimer-pdf", "allow-messagerie-etat", "allow-messagerie-rouvrir", "allow-texte-brouillon-ecrire",
            "allow-texte-brouillon-effacer", "allow-texte-brouillon-lire", "allow-texte-capacites",
            "allow-texte-enregistrer-fichier-pc", "allow-texte-enregistrer-sous", "allow-texte-fermer",
            "allow-texte-nouveau", "allow-texte-ouvrir", "allow-texte-prendre-fichier-pc",
            "allow-office-fermeture-recue", "allow-texte-sous-choisir", "allow-texte-sous-ecrire",
            "allow-travail-non-enregistre", "allow-version-pelto",
        },
        {},
        {"https://*", "mailto:*"},
    },
    {
        "acces-vconv",
        {"vconv-*"},
        true,
        true,
        {
            "allow-fenetre-theme", "allow-vconv-fermer", "allow-vconv-plein-ecran", "allow-version-pelto",
            "allow-visages-cle",
        },
        {},
        {"https://*"},
    },
    {
        "acces-video",
        {"video-*"},
        true,
        true,
        {
            "allow-document-note", "allow-document-position", "allow-enregistrer-fichier-sous",
            "allow-fenetre-theme", "allow-fermeture-confirmee", "allow-messagerie-etat", "allow-messagerie-rouvrir",
            "allow-office-fermeture-recue", "allow-travail-non-enregistre", "allow-version-pelto", "allow-video-fermer",
            "allow-video-infos-fichier-pc",
            "allow-video-lecture-analyser", "allow-video-lecture-installer",
            "allow-video-lecture-sous-titres", "allow-video-lire-morceau-pc", "allow-video-mediatheque",
            "allow-video-montage-preparer", "allow-video-sous-titres-voisins",
        },
        {"core:window:allow-set-fullscreen"},
        {"https://*", "mailto:*"},
    },
    {
        "acces-cadre",
        {"cadre-bandeau", "controle-cadre"},
        true,
        false,
        {
            "allow-controle-cadre-arret",
        },
        {},
        {},
    },
    {
        "acces-partage",
        {"partage-choix"},
        true,
        false,
        {
            "allow-partage-repondre", "allow-partage-sources",
        },
        {},
        {},
    },
    {
        "acces-question",
        {"question"},
        true,
        false,
        {
            "allow-question-contenu", "allow-question-repondre",
        },
        {},
        {},
    },
    {
        "acces-vitre-bandeau",
        {"vitre-bandeau"},
        true,
        false,
        {
            "allow-vitre-bandeau-action",
        },
        {},
        {},
    },
    };
    return d;
}

} // namespace

std::vector<cadre::Capacite> capacites(std::string_view origine_site)
{
    std::vector<cadre::Capacite> r;
    for (const auto& d : definitions()) {
        cadre::Capacite c;
        c.identifiant = d.identifiant;
        c.fenetres.assign(d.fenetres.begin(), d.fenetres.end());
        c.pages_propres = d.pages_propres;
        if (d.pages_site)
            c.pages_site = {std::string(origine_site), std::string(origine_site) + "/*"};
        for (const char* p : d.permissions)
            c.permissions.push_back({{}, p, std::nullopt});
        if (d.pages_site)
            c.permissions.push_back({"notification", "default", std::nullopt});
        for (std::string p : d.plugins) {
            auto deux_points = p.rfind(':');
            c.permissions.push_back({p.substr(0, deux_points), p.substr(deux_points + 1), std::nullopt});
        }
        if (!d.ouverture.empty()) {
            cadre::Portee portee;
            for (const char* u : d.ouverture)
                portee.autorise.push_back({{"url", u}});
            c.permissions.push_back({"opener", "allow-open-url", std::move(portee)});
        }
        r.push_back(std::move(c));
    }
    return r;
}

} // namespace zizuze::configuration
