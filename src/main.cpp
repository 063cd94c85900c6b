// brenza-desktop: process entry. One executable, three roles: the archive worker (first
// argument "--zizuze-archives-travail"), a second launch that hands its arguments to the
// running instance, and the application.
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/prctl.h>
#include <memory>
#include <string_view>
#include <thread>
#include <tuple>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "agenda/etat.hpp"
#include "appli/aiguilleur.hpp"
#include "appli/barre_theme.hpp"
#include "appli/pdf_ouverts.hpp"
#include "appli/sortes_documents.hpp"
#include "archives/etat.hpp"
#include "archives/mod/arguments.hpp"
#include "archives/mod/ouverture.hpp"
#include "archives/travail/travailleur.hpp"
#include "cadre/application.hpp"
#include "cadre/interfaces.hpp"
#include "cadre/pages_locales/pages_locales.hpp"
#include "cadre/plugins/demarrage_auto.hpp"
#include "cadre/plugins/etat_fenetres.hpp"
#include "cadre/plugins/garde_dialogues.hpp"
#include "cadre/plugins/instance_unique.hpp"
#include "cadre/plugins/ouvreur.hpp"
#include "cadre/sans_tete/moteur_sans_tete.hpp"
#include "cadre/schema.hpp"
#include "cadre/theme_enregistre.hpp"
#include "capture_native/etat.hpp"
#include "configuration/configuration.hpp"
#include "controle/etat.hpp"
#include "controle/session.hpp"
#include "coquille/reponses.hpp"
#include "demarrage/branchements.hpp"
#include "demarrage/execution.hpp"
#include "demarrage/fin_de_session.hpp"
#include "demarrage/ouverture.hpp"
#include "demarrage/preparation.hpp"
#include "demarrage/sortie_signal.hpp"
#include "documents/etat.hpp"
#include "documents/fermeture.hpp"
#include "documents/releve.hpp"
#include "documents/reouverture.hpp"
#include "documents/sortes.hpp"
#include "dossiers_pc/etat.hpp"
#include "ecrans/ecrans.hpp"
#include "ecrans/extensions.hpp"
#include "fichiers/etat.hpp"
#include "hors_ligne/etat.hpp"
#include "image/etat.hpp"
#include "image/fenetres_image.hpp"
#include "lecteur/commandes.hpp"
#include "lecteur/etat.hpp"
#include "lecteur/flux/conversions.hpp"
#include "lecteur/flux/pages_hls.hpp"
#include "lecteur/flux/schema.hpp"
#include "maj/etat.hpp"
#include "maj/programme.hpp"
#include "maj/statut.hpp"
#include "mediatheque/analyse/affiches_etape.hpp"
#include "mediatheque/analyse/passe.hpp"
#include "mediatheque/enregistrements/etat.hpp"
#include "mediatheque/mod/commandes.hpp"
#include "mediatheque/requetes/affiches.hpp"
#include "mediatheque/requetes/reglages_dossiers.hpp"
#include "mediatheque/routes_lan/contexte_ecrans.hpp"
#include "mediatheque/routes_lan/routes.hpp"
#include "mediatheque/travail/fil_travail.hpp"
#include "mon_pc/etat.hpp"
#include "musique/etat.hpp"
#include "musique/fenetres/fenetres.hpp"
#include "musique/fenetres/ouverts.hpp"
#include "musique/schema/schema_musique.hpp"
#include "office/etat.hpp"
#include "office/fenetres_office.hpp"
#include "ouvreurs/ouvreurs.hpp"
#include "pdf/etat.hpp"
#include "pdf/fenetres.hpp"
#include "plateforme/fil.hpp"
#include "plateforme/mise_de_cote.hpp"
#include "plateforme/openssl_processus.hpp"
#include "plateforme/remplacement.hpp"
#include "texte/etat.hpp"
#include "texte/fenetres.hpp"
#include "veille/veille.hpp"
#include "video/branchement_lecteur.hpp"
#include "video/etat.hpp"
#include "video/fenetres_video.hpp"
#include "vitre/etat.hpp"

#if __has_include("cadre/gtk/moteur_gtk.hpp")
#include "cadre/gtk/moteur_gtk.hpp"
#define ZIZUZE_AVEC_GTK 1
#endif

namespace {

using namespace zizuze;

// A start that cannot go on: its reason, then status 1 (no core dump, no "Aborted": nothing
// crashed). Threads the libraries started may run: no destructor of ours runs under them.
[[noreturn]] void arreter(const std::string& message)
{
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(nullptr);
    std::_Exit(1);
}

// Standard streams closed by whoever started us are reopened on /dev/null, so that a later
// open() never hands out descriptor 0, 1 or 2 to a file we write.
void reouvrir_flux_fermes()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        int nul = open("/dev/null", O_RDWR);
        if (nul < 0)
            std::abort();
        if (nul != fd) {
            if (dup2(nul, fd) < 0)
                std::abort();
            close(nul);
        }
    }
}

// SIGTERM, SIGINT and SIGHUP get their handler before any library runs its own start-up: the
// web engine starts a thread of its own before `main`, and a signal taken with its default
// action would end the process with nothing saved. Before that, while the system loads this
// file and its libraries, the launcher keeps them blocked (src/lanceur); they are taken here. The loader calls the
// executable's pre-initialisers before every shared library's constructors. The archive worker
// keeps the default actions, so that its parent can end it.
void signaux_avant_les_bibliotheques(int argc, char** argv, char**)
{
    // Standard streams first: the signals' pipe must not take their place.
    reouvrir_flux_fermes();
    // The launcher (brenza-desktop) started this file: the process keeps the name users
    // know (ps, pgrep), not this file's.
    (void)::prctl(PR_SET_NAME, configuration::EXECUTABLE.data());
    if (argc > 1 && std::string_view(argv[1]) == "--zizuze-archives-travail") {
        // The launcher blocked the quit signals; the worker keeps their default actions.
        const sigset_t s = plateforme::signaux_de_sortie();
        (void)::sigprocmask(SIG_UNBLOCK, &s, nullptr);
        return;
    }
    demarrage::preparer_signaux_de_sortie();
}
[[gnu::section(".preinit_array"), gnu::used]] void (*signaux_des_le_chargement)(int, char**, char**) =
    signaux_avant_les_bibliotheques;

// The headless backend runs when asked (tests) or when no display toolkit was built in.
std::unique_ptr<cadre::Moteur> choisir_moteur()
{
#ifdef ZIZUZE_AVEC_GTK
    const char* choix = std::getenv("ZIZUZE_CADRE");
    if (!choix || std::string_view(choix) != "sans-tete")
        return cadre::creer_moteur_gtk(configuration::EXECUTABLE);
#endif
    return std::make_unique<cadre::MoteurSansTete>(pages_locales::page);
}

// Every destroyed window: the documents' reported state, a pending question and the end of
// a documents-only application.
void documents_fenetre_detruite(cadre::Application& appli, const cadre::EvenementFenetre& e)
{
    if (e.sorte == cadre::EvenementFenetre::Sorte::detruite)
        documents::fermeture_fenetre_detruite(appli, e.label);
    // A video window's playback, walk and montage go with it.
    lecteur::lecteur_fenetre_detruite(appli, e);
}

// Each request of a local scheme runs on a thread of its own, so requests never wait for
// each other; the scheme's server answers through the responder.
cadre::GestionnaireSchema schema_par_fil(void (*servir)(cadre::ContexteSchema, cadre::RequeteHttp,
                                                         cadre::RepondeurSchema))
{
    return [servir](cadre::ContexteSchema c, cadre::RequeteHttp r, cadre::RepondeurSchema rep) {
        auto paquet = std::make_shared<std::tuple<cadre::ContexteSchema, cadre::RequeteHttp, cadre::RepondeurSchema>>(
            std::move(c), std::move(r), std::move(rep));
        try {
            std::thread([servir, paquet] {
                servir(std::move(std::get<0>(*paquet)), std::move(std::get<1>(*paquet)),
                       std::move(std::get<2>(*paquet)));
            }).detach();
        } catch (const std::system_error&) {
            std::get<2>(*paquet).repondre(coquille::reponse_locale(503));
        }
    };
}

cadre::Contexte construire_contexte()
{
    std::optional<std::expected<cadre::Contexte, std::string>> resultat;
    auto fil = plateforme::Fil::lancer(
        "contexte", [&] { resultat = configuration::contexte_genere({}); }, 8u << 20);
    if (!fil)
        arreter("unable to create thread with 8MiB stack: " + fil.error());
    fil->joindre();
    if (!resultat || !*resultat)
        arreter(resultat ? resultat->error() : "contexte non construit");
    return std::move(**resultat);
}

} // namespace

int main(int argc, char** argv)
{
    // Threads that still run when main returns keep their TLS state (no clean-up under them).
    plateforme::openssl_sans_nettoyage_a_la_sortie();
    reouvrir_flux_fermes();
    std::signal(SIGPIPE, SIG_IGN);
    // The main thread keeps the process's name: naming it would rename the process (ps, pgrep).

    if (argc > 1 && std::string_view(argv[1]) == "--zizuze-archives-travail") {
        archives::travailleur_archives();
        return 0;
    }
    // SIGTERM, SIGINT and SIGHUP go to one watcher (which quits as the menu does) since before
    // the libraries started (signaux_avant_les_bibliotheques).

    cadre::Constructeur c(choisir_moteur());
    c.plugin(std::make_unique<cadre::PluginInstanceUnique>(demarrage::seconde_instance));
    c.gerer<agenda::EtatAgenda>()
        .gerer<appli::PdfOuverts>()
        .gerer<office::FichiersPc>()
        .gerer<pdf::FichiersPdf>()
        .gerer<image::FichiersImage>()
        .gerer<video::FichiersVideo>()
        .gerer<lecteur::Lecteur>()
        .gerer<texte::FichiersTexte>()
        .gerer<texte::NouveauxTexte>()
        .gerer<texte::ChoixSous>()
        .gerer<musique::Musique>()
        .gerer<archives::Archives>()
        .gerer<dossiers_pc::EtatDossiersPc>()
        .gerer<fichiers::Jetons>()
        .gerer<hors_ligne::HorsLigne>()
        .gerer<fichiers::TravailEnCours>()
        .gerer<vitre::EtatVitre>()
        .gerer<controle::EtatControle>()
        .gerer<capture_native::EtatCaptureNative>()
        .gerer<ecrans::Ecrans>()
        .gerer<mon_pc::EtatMonPc>()
        .gerer<maj::Maj>()
        .gerer<documents::DocumentsAPart>();
    c.ecouteur_fenetre(documents_fenetre_detruite);
    c.plugin(std::make_unique<cadre::PluginMiseAJour>())
        .plugin(std::make_unique<cadre::PluginDialogue>())
        .plugin(std::make_unique<cadre::PluginGardeDialogues>())
        .plugin(std::make_unique<cadre::PluginEtatFenetres>(
            std::vector<std::string>{"vitre", "vitre-bandeau", "question"}))
        .plugin(std::make_unique<cadre::PluginOuvreur>())
        .plugin(std::make_unique<cadre::PluginNotification>())
        .plugin(std::make_unique<cadre::PluginDemarrageAuto>(std::vector<std::string>{"--demarrage-auto"}))
        .plugin(std::make_unique<lecteur::PluginHls>());
    c.schema_asynchrone("zizuzevideo", schema_par_fil(lecteur::lecteur_requete_video))
        .schema_asynchrone("vozezurozezuz", schema_par_fil(musique::servir_schema_musique));
    // The process's keep-awake record, made before any thread may ask for it.
    (void)veille::veille_processus();
    // What the lower modules reach start-up through: the archive requests, the main window.
    demarrage::brancher_modules();
    ouvreurs::installer_ouvreur(ouvreurs::musique, musique::musique_ouvrir_fichiers);
    // The document kinds registered with the document windows (a row refused ends the start),
    // then their launch openers and reopening at start (and the offline home).
    if (auto r = appli::brancher_sortes_documents(); !r)
        arreter("sortes de documents : " + r.error());
    // A native capture started during remote control covers the controlled zone.
    controle::brancher_zone_capture();
    image::installer_fenetres_image();
    video::installer_fenetres_video();
    // The player reads the video windows' files through what they hand it.
    video::brancher_lecteur();
    office::installer_fenetres_office();
    pdf::installer_pdf();
    pdf::installer_pdf_ouverts(appli::prendre_pdf_ouverts);
    texte::installer_texte();
    ouvreurs::installer_ouvreur(ouvreurs::archive, [](const cadre::Application& a, const ouvreurs::Arguments& l,
                                                        std::string_view d) {
        return archives::archives_traiter_arguments(a, l, d, ouvreurs::arrivee_demande());
    });
    // An update asked by the main page records the open documents first (none: plain restart).
    maj::installer_preparation_documents([](const cadre::Application& a, const maj::Appliquer& appliquer) {
        if (documents::fenetres_de_documents(a).empty())
            return appliquer(false);
        documents::ServicesMaj services{[a] { return maj::maj_raison_attente(a); },
                                        [appliquer](int mode) { return appliquer(mode == 3); }};
        return documents::redemarrer_maj_documents(a, services);
    });
    c.preparation(demarrage::preparer_application).gestionnaire_ipc(appli::aiguilleur_commandes);
    cadre::installer_theme_enregistre(appli::theme_enregistre);

    cadre::Contexte contexte = construire_contexte();
    // The media library tells the main page of its changes through the running application,
    // held outside the media context so that neither keeps the other alive.
    static auto* const appli_mediatheque = new std::optional<cadre::Application>();
    mediatheque::installer_contexte_ecrans([](mediatheque::ContexteMediatheque& m) {
        // The phones' on-the-fly conversions (two at once); earlier runs' segments go.
        m.conversions = lecteur::flux_effacer_anciens(m.dossier, lecteur::CONVERSIONS_ECRANS);
        *m.rappel.verrouiller() = mediatheque::RappelPages([](const std::string& evenement) {
            if (*appli_mediatheque)
                mediatheque::page_prevenir(**appli_mediatheque, evenement);
        });
    });
    // The library's work thread runs the analysis pass, then drops the posters nothing makes
    // any more; the served folders reach the library each time the server starts.
    mediatheque::passe_travail_installer([](mediatheque::ContexteMediatheque& m, const std::string& nom_pc) {
        auto r = mediatheque::analyse::travail_passe(m, nom_pc);
        if (r)
            mediatheque::affiches_nettoyer(m);
        return r;
    });
    mediatheque::analyse::affiche_servir_brancher(&mediatheque::affiche_servir);
    // What phones and screens read, play and change of the library, on the LAN and the relay.
    ecrans::enregistrer_route({.prefixe = "/zizuze/v1/mediatheque/", .gestionnaire = &mediatheque::routes_mediatheque});
    // Every interface a module expects from those above it handed over whole, before the
    // first window.
    if (auto v = cadre::verifier_interfaces(); !v)
        arreter("Zizuze n'a pas pu démarrer: " + v.error());
    auto appli = c.construire(std::move(contexte));
    if (!appli)
        arreter("Zizuze n'a pas pu démarrer: " + appli.error());
    *appli_mediatheque = *appli;
    const int code = appli->executer([](cadre::Application& a, cadre::EvenementExecution& e) {
        // Once the set-up is done: a quit asked earlier waits until then.
        if (e.sorte == cadre::EvenementExecution::Sorte::pret) {
            demarrage::surveiller_signaux_de_sortie(a);
            demarrage::guetter_fin_de_session();
        }
        demarrage::traiter_evenement_execution(a, e);
    });
    // No thread of ours outlives main; nothing keeps the application past it.
    plateforme::installer_avis_mise_de_cote({});
    demarrage::finir_guet_fin_de_session();
    demarrage::finir_signaux_de_sortie();
    return code;
}
