// brenza-desktop: process entry. One executable, three roles: the archive worker (first
// argument "--zizuze-archives-travail"), a second launch that hands its arguments to the
// running instance, and the application.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <string_view>
#include <thread>
#include <tuple>
#include <unistd.h>

#include "agenda/etat.hpp"
#include "archives/etat.hpp"
#include "cadre/application.hpp"
#include "cadre/appli/pdf_ouverts.hpp"
#include "cadre/commandes/aiguilleur.hpp"
#include "cadre/plugins/demarrage_auto.hpp"
#include "cadre/plugins/etat_fenetres.hpp"
#include "cadre/plugins/garde_dialogues.hpp"
#include "cadre/plugins/instance_unique.hpp"
#include "cadre/plugins/ouvreur.hpp"
#include "cadre/sans_tete/moteur_sans_tete.hpp"
#include "demarrage/execution.hpp"
#include "demarrage/ouverture.hpp"
#include "demarrage/preparation.hpp"
#include "cadre/schema.hpp"
#include "configuration/configuration.hpp"
#include "controle/etat.hpp"
#include "coquille/reponses.hpp"
#include "documents/etat.hpp"
#include "dossiers_pc/etat.hpp"
#include "ecrans/ecrans.hpp"
#include "fichiers/etat.hpp"
#include "hors_ligne/etat.hpp"
#include "image/etat.hpp"
#include "lecteur/etat.hpp"
#include "maj/etat.hpp"
#include "mon_pc/etat.hpp"
#include "musique/etat.hpp"
#include "office/etat.hpp"
#include "pdf/etat.hpp"
#include "plateforme/fil.hpp"
#include "texte/etat.hpp"
#include "video/etat.hpp"
#include "vitre/etat.hpp"

#if __has_include("cadre/gtk/moteur_gtk.hpp")
#include "cadre/gtk/moteur_gtk.hpp"
#define ZIZUZE_AVEC_GTK 1
#endif

namespace {

using namespace zizuze;

[[noreturn]] void arreter(const std::string& message)
{
    std::fprintf(stderr, "%s\n", message.c_str());
    std::fflush(stderr);
    std::abort();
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

// The archive worker belongs to the archive windows' module; until it is linked here the
// role only ends with status 0.
void travailleur_archives() {}

// The headless backend runs when asked (tests) or when no display toolkit was built in.
std::unique_ptr<cadre::Moteur> choisir_moteur()
{
#ifdef ZIZUZE_AVEC_GTK
    const char* choix = std::getenv("ZIZUZE_CADRE");
    if (!choix || std::string_view(choix) != "sans-tete")
        return cadre::creer_moteur_gtk();
#endif
    return std::make_unique<cadre::MoteurSansTete>();
}

// Window destruction, for the side documents' table (filled by the document windows).
void documents_fenetre_detruite(cadre::Application&, const cadre::EvenementFenetre&) {}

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

// The video and music servers join with their modules; until then a request finds nothing.
void servir_schema_video(cadre::ContexteSchema, cadre::RequeteHttp, cadre::RepondeurSchema rep)
{
    rep.repondre(coquille::reponse_locale(404));
}

void servir_schema_musique(cadre::ContexteSchema, cadre::RequeteHttp, cadre::RepondeurSchema rep)
{
    rep.repondre(coquille::reponse_locale(404));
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
    reouvrir_flux_fermes();
    std::signal(SIGPIPE, SIG_IGN);
    plateforme::nommer_fil("main");

    if (argc > 1 && std::string_view(argv[1]) == "--zizuze-archives-travail") {
        travailleur_archives();
        return 0;
    }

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
        .plugin(std::make_unique<cadre::PluginDemarrageAuto>(std::vector<std::string>{"--demarrage-auto"}));
    c.schema_asynchrone("zizuzevideo", schema_par_fil(servir_schema_video))
        .schema_asynchrone("vozezurozezuz", schema_par_fil(servir_schema_musique));
    c.preparation(demarrage::preparer_application).gestionnaire_ipc(commandes::aiguilleur_commandes);

    cadre::Contexte contexte = construire_contexte();
    auto appli = c.construire(std::move(contexte));
    if (!appli)
        arreter("Zizuze n'a pas pu démarrer: " + appli.error());
    return appli->executer(demarrage::traiter_evenement_execution);
}
