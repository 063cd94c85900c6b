#include "maj/programme.hpp"
#include "cadre/interfaces.hpp"

#include <mutex>
#include <thread>

#include <unistd.h>

#include <nlohmann/json.hpp>

#include "cadre/application.hpp"
#include "cadre/plugins/demarrage_auto.hpp"
#include "configuration/configuration.hpp"
#include "coquille/dossiers_appli.hpp"
#include "coquille/labels_documents.hpp"
#include "maj/dossier.hpp"
#include "maj/installation.hpp"
#include "maj/statut.hpp"
#include "maj/verification.hpp"
#include "maj/version.hpp"
#include "plateforme/remplacement.hpp"
#include "veille/veille.hpp"

namespace fs = std::filesystem;

namespace zizuze::maj {

namespace {

// Never destroyed, as every hook table.
std::mutex& verrou_documents = *new std::mutex;
PreparationDocuments& preparation_documents = *new PreparationDocuments;
const cadre::InterfaceAttendue attendue{"maj::PreparationDocuments"};

// The windows whose presence means someone works with the program: the document kinds that
// say so, and the games.
bool fenetre_de_travail(std::string_view label)
{
    if (const auto* l = coquille::labels_de_sorte(label))
        return l->travail;
    return label.starts_with("jeu-");
}

} // namespace

ContexteMaj contexte_de(const cadre::Application& appli)
{
    ContexteMaj c;
    c.maj = appli.etat<Maj>();
    if (!c.maj)
        c.maj = std::make_shared<Maj>();
    const auto& plugins = appli.contexte().plugins;
    if (auto it = plugins.find("updater"); it != plugins.end()) {
        auto j = nlohmann::json::parse(it->second, nullptr, false);
        if (j.is_object()) {
            if (auto k = j.find("pubkey"); k != j.end() && k->is_string() && !rogner(k->get<std::string>()).empty())
                c.cle_publique = k->get<std::string>();
        }
    }
    // The plug-in fills the address; the check asks it as it is.
    if (const auto* p = appli.plugin<cadre::PluginMiseAJour>())
        if (auto a = p->adresses_pour("linux", maj_architecture(), std::string(version_appli())); !a.empty())
            c.adresse = a.front();
    c.dossier_donnees = coquille::dossier_donnees_cadre();
    {
        auto g = c.maj->programme.verrouiller();
        std::error_code ec;
        c.dossier_installe = *g ? **g : fs::read_symlink("/proc/self/exe", ec).parent_path();
    }
    c.executable = configuration::EXECUTABLE;
    c.publier = [appli] { maj_publier_etat(appli); };
    c.raison_attente = [appli] { return maj_raison_attente(appli); };
    c.quitter = [appli] { appli.quitter(0); };
    c.session_inoccupee = [appli] {
        auto principale = appli.fenetre("main");
        if (!principale)
            return false;
        auto etat = principale->etat();
        if (!etat || etat->visible)
            return false;
        for (const auto& label : appli.fenetres())
            if (fenetre_de_travail(label))
                return false;
        return true;
    };
    c.relancer = [](const fs::path& programme, const std::vector<std::string>& arguments) {
        veille::veille_tout_rendre();
        std::vector<std::string> tous{programme.string()};
        tous.insert(tous.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (auto& a : tous)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        // The single-instance socket closes on exec; the new process clears the stale file.
        (void)plateforme::remplacer_processus(programme.c_str(), argv.data());
        coquille::journal_diagnostic("mise à jour : redémarrage impossible : " + programme.string());
    };
    return c;
}

void installer_preparation_documents(PreparationDocuments p)
{
    cadre::interface_remise("maj::PreparationDocuments", {{"preparation", static_cast<bool>(p)}});
    std::lock_guard l(verrou_documents);
    preparation_documents = std::move(p);
}

std::expected<void, std::string> installer_avec_documents(const cadre::Application& appli)
{
    auto c = contexte_de(appli);
    Appliquer appliquer = [c](bool reouvrir) {
        return maj_appliquer(c, reouvrir ? MomentMaj::Rouvrir : MomentMaj::Maintenant);
    };
    PreparationDocuments p;
    {
        std::lock_guard l(verrou_documents);
        p = preparation_documents;
    }
    if (!p)
        return appliquer(false);
    return p(appli, appliquer);
}

void maj_preparer(const cadre::Application& appli, bool lance_a_l_ouverture)
{
    auto m = appli.etat<Maj>();
    if (!m)
        return;
    {
        // Taken now: after a swap /proc/self/exe names the old tree.
        std::error_code ec;
        auto exe = fs::read_symlink("/proc/self/exe", ec);
        if (!ec)
            *m->programme.verrouiller() = exe.parent_path();
    }
    auto c = contexte_de(appli);
    if (!c.cle_publique)
        return;
    maj_nettoyer_demarrage(c);
    std::thread([c, lance_a_l_ouverture] { maj_fil_verification(c, lance_a_l_ouverture); }).detach();
}

void maj_quitter_ou_installer(const cadre::Application& appli)
{
    maj_quitter_ou_installer(contexte_de(appli));
}

void maj_sortie(const cadre::Application& appli)
{
    auto m = appli.etat<Maj>();
    if (!m)
        return;
    // The installed tree is never left half replaced.
    while (true) {
        {
            std::lock_guard l(m->remplacement);
            if (!m->donnees.verrouiller()->installation)
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    {
        auto g = m->donnees.verrouiller();
        if (g->phase != PhaseMaj::prete || g->installation_faite)
            return;
    }
    if (auto r = maj_appliquer(contexte_de(appli), MomentMaj::Fermeture); !r)
        coquille::journal_diagnostic("mise à jour à la fermeture impossible : " + r.error());
}

} // namespace zizuze::maj
