#include "demarrage/preparation.hpp"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <unistd.h>

#include <fmt/format.h>

#include "archives/etat.hpp"
#include "archives/mod/demarrage.hpp"
#include "cadre/menu_fichier.hpp"
#include "cadre/url.hpp"
#include "capture_native/sonde.hpp"
#include "coquille/dossiers_appli.hpp"
#include "coquille/erreurs.hpp"
#include "coquille/fils/detaches.hpp"
#include "coquille/site.hpp"
#include "coquille/systeme.hpp"
#include "coquille/texte.hpp"
#include "demarrage/barre_etat.hpp"
#include "demarrage/non_ouverts.hpp"
#include "demarrage/ouverture.hpp"
#include "demarrage/principale.hpp"
#include "demarrage_auto/demarrage_auto.hpp"
#include "documents/modifications_perdues.hpp"
#include "documents/reouverture.hpp"
#include "ecrans/demarrage.hpp"
#include "fenetre_principale/fenetre_principale.hpp"
#include "hors_ligne/ecran_local.hpp"
#include "impression/menu.hpp"
#include "maj/programme.hpp"
#include "mini/fenetres.hpp"
#include "musique/bibliotheque/lancement.hpp"
#include "musique/partage/branchement.hpp"
#include "notes_a_part/fenetres.hpp"
#include "plateforme/fil.hpp"
#include "plateforme/lancement.hpp"
#include "plateforme/lecture_fichier.hpp"
#include "plateforme/mise_de_cote.hpp"
#include "raccourcis/raccourcis.hpp"
#include "relais/branchement.hpp"

namespace zizuze::demarrage {

namespace fs = std::filesystem;

namespace {

void diagnostic(std::string_view prefixe, std::string_view erreur)
{
    fmt::print(stderr, "{}{}\n", prefixe, erreur);
}

const char* texte_imprimer(std::string_view langue)
{
    if (langue == "fr")
        return "Imprimer…";
    if (langue == "de")
        return "Drucken…";
    if (langue == "es")
        return "Imprimir…";
    if (langue == "it")
        return "Stampa…";
    return "Print…";
}

void etape_impression(cadre::Application& appli)
{
    const auto langue = coquille::langue_systeme();
    auto menu = appli.menu();
    if (!menu)
        menu = cadre::menu_application_par_defaut(appli.contexte().nom_produit, langue);
    poser_impression(*menu, langue);
    if (auto r = appli.poser_menu(std::move(*menu)); !r) {
        diagnostic("impression : menu Fichier › Imprimer non posé : ", r.error());
        return;
    }
    // The print item asks the page of the front window to print.
    appli.sur_menu(impression::menu_imprimer);
}

void etape_diagnostic()
{
    auto d = coquille::dossier_appli();
    if (!d || coquille::diagnostic_actif(*d))
        return;
    std::error_code ec;
    fs::remove(*d / coquille::NOM_JOURNAL_DIAGNOSTIC, ec);
}

// The probe thread runs only once its data folder exists.
void etape_sonde_capture()
{
    if (capture_native::preparer_dossier_capture_native())
        coquille::lancer_fil_ou_arreter(capture_native::sonde_au_demarrage);
}

void etape_documents_temporaires()
{
    auto d = coquille::dossier_documents();
    if (!d)
        return;
    std::error_code ec;
    fs::remove_all(*d, ec);
}

// Whether a file can be made in the folder (made when missing); the errno value when not.
int dossier_inscriptible(const fs::path& dossier)
{
    std::error_code ec;
    fs::create_directories(dossier, ec);
    if (ec)
        return ec.value();
    std::string essai = (dossier / ".~ecriture.XXXXXX").string();
    const int fd = ::mkostemp(essai.data(), O_CLOEXEC);
    if (fd < 0)
        return errno;
    ::close(fd);
    ::unlink(essai.c_str());
    return 0;
}

// The dialog's words, in the session's language as every dialog and page of the program.
const char* texte_dossier_non_inscriptible(std::string_view langue)
{
    if (langue == "fr")
        return "Le dossier de données « {} » ne peut pas être écrit ({}).\n\nRien de cette session ne sera gardé : "
               "réglages, places des fenêtres, documents récents.";
    if (langue == "de")
        return "In den Datenordner „{}“ kann nicht geschrieben werden ({}).\n\nVon dieser Sitzung wird nichts "
               "behalten: Einstellungen, Fensterpositionen, zuletzt geöffnete Dokumente.";
    if (langue == "es")
        return "No se puede escribir en la carpeta de datos «{}» ({}).\n\nNo se guardará nada de esta sesión: "
               "ajustes, posiciones de las ventanas, documentos recientes.";
    if (langue == "it")
        return "Impossibile scrivere nella cartella dei dati «{}» ({}).\n\nNulla di questa sessione verrà "
               "conservato: impostazioni, posizioni delle finestre, documenti recenti.";
    return "The data folder “{}” cannot be written ({}).\n\nNothing of this session will be kept: settings, "
           "window places, recent documents.";
}

// {0} the file's name, {1} the cause (in the journal's words, so French only), {2} the name it
// was set aside under, {3} its folder.
const char* texte_fichier_mis_de_cote(std::string_view langue)
{
    if (langue == "fr")
        return "Le fichier « {0} » n'a pas pu être relu ({1}).\n\nIl a été mis de côté sous « {2} », "
               "dans le dossier « {3} », et ZIZUZE est reparti de zéro pour ce qu'il gardait.";
    if (langue == "de")
        return "Die Datei „{0}“ konnte nicht gelesen werden.\n\nSie wurde als „{2}“ im Ordner „{3}“ beiseitegelegt, "
               "und ZIZUZE hat für ihren Inhalt von vorn begonnen.";
    if (langue == "es")
        return "No se ha podido leer el archivo «{0}».\n\nSe ha apartado como «{2}», en la carpeta «{3}», y ZIZUZE "
               "ha vuelto a empezar de cero para lo que guardaba.";
    if (langue == "it")
        return "Impossibile rileggere il file «{0}».\n\nÈ stato messo da parte come «{2}», nella cartella «{3}», e "
               "ZIZUZE è ripartito da zero per ciò che conteneva.";
    return "The file “{0}” could not be read.\n\nIt was set aside as “{2}”, in the folder “{3}”, and ZIZUZE started "
           "afresh for what it held.";
}

// A data folder that cannot be written keeps nothing of this run (settings, window places,
// recent documents): the user is told once, in the journal and by a dialog.
void etape_dossiers_de_donnees(cadre::Application& appli)
{
    for (const auto& dossier : {coquille::dossier_appli(), coquille::dossier_donnees_cadre()}) {
        if (!dossier)
            continue;
        const int e = dossier_inscriptible(*dossier);
        if (e == 0)
            continue;
        const std::string cause = coquille::texte_erreur_systeme(e);
        fmt::print(stderr, "dossier de données non inscriptible ({}) : {}\n", dossier->string(), cause);
        std::fflush(stderr);
        cadre::DemandeDialogue d;
        d.niveau = cadre::DemandeDialogue::Niveau::avertissement;
        d.titre = "Zizuze";
        d.texte = fmt::format(fmt::runtime(texte_dossier_non_inscriptible(coquille::langue_systeme())),
                              coquille::texte_depuis_octets(dossier->native()), cause);
        appli.dialogue(std::move(d), [](cadre::ReponseDialogue) {});
        return;
    }
}

// A file read back at start that could not be read was set aside (plateforme/mise_de_cote):
// the user is told once for each, by a dialog (the journal already has its line), from now
// on and for those set aside before the set-up.
void etape_fichiers_mis_de_cote(cadre::Application& appli)
{
    // Held weakly: the notice never keeps an ended application alive.
    std::weak_ptr<cadre::detail::Noyau> noyau = appli.noyau();
    plateforme::installer_avis_mise_de_cote([noyau](const plateforme::FichierMisDeCote& m) {
        auto n = noyau.lock();
        if (!n)
            return;
        cadre::DemandeDialogue d;
        d.niveau = cadre::DemandeDialogue::Niveau::avertissement;
        d.titre = "Zizuze";
        d.texte = fmt::format(fmt::runtime(texte_fichier_mis_de_cote(coquille::langue_systeme())),
                              coquille::texte_depuis_octets(m.fichier.filename().native()), m.cause,
                              coquille::texte_depuis_octets(m.cote.filename().native()),
                              coquille::texte_depuis_octets(m.fichier.parent_path().native()));
        cadre::Application(n).dialogue(std::move(d), [](cadre::ReponseDialogue) {});
    });
}

// The player's work files of a run that was killed: a montage's copy and part file, the
// on-the-fly conversions' segment folders. Their children died with that run.
void etape_travaux_du_lecteur()
{
    auto d = coquille::dossier_donnees_cadre();
    if (!d)
        return;
    for (const auto& dossier : {*d / "lecture" / "montage", *d / "lecture" / "mediatheque" / "flux"}) {
        std::error_code ec;
        fs::remove_all(dossier, ec);
        if (ec && ec != std::errc::no_such_file_or_directory)
            std::fprintf(stderr, "lecteur : anciens fichiers non effacés : %s\n", ec.message().c_str());
    }
}

void etape_ecrans(cadre::Application& appli)
{
    auto ecrans = appli.etat<ecrans::Ecrans>();
    if (!ecrans)
        return;
    // Music sharing plugs into the server before its first start.
    musique::partage::brancher_partage_musique(appli.etat<musique::Musique>());
    // The relay loop too, which the start runs when music is served.
    relais::brancher_relais();
    auto fil = plateforme::Fil::lancer("ecrans-lancement", [ecrans] { ecrans::ecrans_fil_demarrage(*ecrans); });
    if (!fil)
        diagnostic("écrans : lancement impossible : ", fil.error());
    else
        fil->detacher();
}

// The archive windows' child-account flag, then the sweep of their work folders, told to the
// user when it finds an extraction that did not finish. Early: the hidden files an extraction
// cut short left go before the user looks.
void etape_archives(cadre::Application& appli)
{
    if (auto archives = appli.etat<archives::Archives>())
        archives::charger_compte_enfant(*archives);
    coquille::lancer_fil_ou_arreter([appli] { archives::archives_nettoyer_et_dire(appli); });
}

bool fichiers_en_ligne_de_commande(const std::vector<std::string>& arguments, const std::string& dossier)
{
    if (ouvreurs::groupe_des_arguments(arguments))
        return true;
    for (std::size_t s = 0; s < ouvreurs::NOMBRE_SORTES; ++s)
        if (!ouvreurs::trouver(static_cast<ouvreurs::Sorte>(s), arguments, dossier).empty())
            return true;
    return !fichiers_non_ouverts(arguments, dossier, 1).empty();
}

} // namespace

void poser_impression(cadre::Menu& menu, std::string_view langue)
{
    auto item = cadre::ElementMenu::element("zizuze-imprimer", texte_imprimer(langue), true, "CmdOrCtrl+P");
    for (auto& e : menu.elements) {
        if (e.sorte == cadre::ElementMenu::Sorte::sous_menu &&
            (e.id == cadre::ID_MENU_FICHIER || e.texte == "File" || e.texte == "Fichier")) {
            e.enfants.push_back(cadre::ElementMenu::separateur());
            e.enfants.push_back(std::move(item));
            return;
        }
    }
    auto fichier = cadre::ElementMenu::sous_menu(std::string(cadre::titre_menu_fichier(langue)), {std::move(item)},
                                                 std::string(cadre::ID_MENU_FICHIER));
    auto position = menu.elements.size() < 1 ? menu.elements.end() : menu.elements.begin() + 1;
    menu.elements.insert(position, std::move(fichier));
}

std::vector<std::string> arguments_du_processus()
{
    const std::string brut = plateforme::lire_fichier("/proc/self/cmdline").value_or(std::string());
    std::vector<std::string> r;
    std::size_t debut = 0;
    for (std::size_t i = 0; i < brut.size(); ++i) {
        if (brut[i] == '\0') {
            r.push_back(brut.substr(debut, i - debut));
            debut = i + 1;
        }
    }
    if (debut < brut.size())
        r.push_back(brut.substr(debut));
    return r;
}

std::expected<void, std::string> preparer_application(cadre::Application& appli)
{
    std::error_code ec;
    auto courant = fs::current_path(ec);
    return preparer_application_avec(appli, arguments_du_processus(), ec ? std::string() : courant.string());
}

std::expected<void, std::string> preparer_application_avec(cadre::Application& appli,
                                                           const std::vector<std::string>& arguments,
                                                           const std::string& dossier)
{
    etape_impression(appli);
    etape_dossiers_de_donnees(appli);
    etape_fichiers_mis_de_cote(appli);
    etape_archives(appli);
    etape_diagnostic();
    etape_sonde_capture();
    etape_documents_temporaires();
    etape_travaux_du_lecteur();
    demarrage_auto::demarrage_auto_verifier(appli);
    etape_ecrans(appli);
    coquille::lancer_fil_ou_arreter([appli] { musique::relecture_au_demarrage(appli); });

    if (auto r = menu_barre_etat(appli); !r)
        return r;

    std::string adresse = coquille::url_du_site();
    if (!cadre::analyser_url(adresse)) {
        fmt::print(stderr, "BRENZA_URL invalide\n");
        std::fflush(stderr);
        std::abort();
    }
    // A site link among the arguments opens the main window on its page.
    if (auto r = raccourcis::raccourci_des_arguments(arguments))
        if (auto a = raccourcis::adresse_du_raccourci(adresse, *r))
            adresse = *a;

    bool fichiers = fichiers_en_ligne_de_commande(arguments, dossier);
    bool connexion = demarrage_auto::lance_par_demarrage_auto(arguments);
    // The documents of an update restart: read (and removed) before the main window exists.
    auto a_rouvrir = documents::preparer_documents_a_rouvrir(arguments);
    // What the last quit could not keep is told once; the reserve for this run's quit is made.
    documents::dire_modifications_perdues(appli);
    bool visible = !fichiers && !connexion && !a_rouvrir.principale_cachee();
    auto principale = creer_fenetre_principale(appli, adresse, visible);
    if (!principale)
        return std::unexpected(principale.error());
    hors_ligne::lancer_hors_ligne_demarrage(appli);
    // With an update key: tidy the folder "maj" and start the checker thread.
    maj::maj_preparer(appli, connexion);
    // The mini windows and side notes of the last run, the notes without focus.
    mini::mini_rouvrir_fenetres(appli);
    notes_a_part::rouvrir_notes_a_part(appli);

    std::uint32_t ouverts = 0;
    (void)ouvreurs::prendre_refus();
    // The program's own arguments were given when it was launched.
    ouvreurs::noter_arrivee(plateforme::lancement_du_processus());
    for (ouvreurs::Sorte s : {ouvreurs::office, ouvreurs::pdf, ouvreurs::image, ouvreurs::video, ouvreurs::texte, ouvreurs::musique, ouvreurs::archive})
        ouverts += ouvreurs::ouvrir(s, appli, arguments, dossier);
    ouvreurs::noter_arrivee(std::nullopt);

    if (auto g = ouvreurs::groupe_des_arguments(arguments)) {
        coquille::lancer_fil_ou_arreter([appli, g = *g] {
            if (ouvrir_par_groupe(appli, g) == 0)
                fenetre_principale::montrer_principale(appli);
        });
    } else {
        bool signale = signaler_fichiers_non_ouverts(appli, fichiers_non_ouverts(arguments, dossier, ouverts, ouvreurs::prendre_refus()));
        if (fichiers && ouverts == 0 && !signale) {
            if (auto r = principale->montrer(); !r)
                return std::unexpected(r.error());
        }
    }
    a_rouvrir.lancer(appli);
    preparation_terminee(appli);
    return {};
}

} // namespace zizuze::demarrage
