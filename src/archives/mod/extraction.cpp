// Extraction of the window's archive as a background task, and the drag of entries out of
// the window: extracted first into a fresh folder of "glisser", then dragged as files.
#include <chrono>
#include <future>

#include "archives/antivirus.hpp"
#include "archives/mod/appel_fenetre.hpp"
#include "archives/mod/commandes.hpp"
#include "archives/mod/destinations.hpp"
#include "archives/mod/extraction.hpp"
#include "archives/mod/fenetres.hpp"
#include "archives/mod/quarantaine.hpp"
#include "archives/mod/taches.hpp"
#include "archives/travail/processus.hpp"
#include "cadre/arguments.hpp"
#include "coquille/systeme.hpp"
#include "coquille/texte.hpp"

namespace zizuze::archives {

namespace fs = std::filesystem;

namespace {

bool booleen(const nlohmann::json& o, const char* cle)
{
    auto v = membre_options(o, cle);
    return v.is_boolean() && v.get<bool>();
}

std::string texte_de_chemin(const fs::path& p)
{
    return coquille::texte_de_nom(p.native());
}

} // namespace

nlohmann::json requete_extraction(const fs::path& archive, const nlohmann::json& options, const fs::path& parent,
                                  bool enfant)
{
    auto mdp = membre_options(options, "motDePasse");
    auto mode = membre_options(options, "mode");
    std::string m = mode.is_string() ? mode.get<std::string>() : "ici";
    auto r = requete_travail("extraire", archive,
                             mdp.is_string() ? std::optional(mdp.get<std::string>()) : std::nullopt);
    r["mode"] = m == "choisir" ? "dans" : m;
    r["parent"] = texte_de_chemin(parent);
    r["indices"] = membre_options(options, "indices");
    r["base"] = membre_options(options, "base");
    r["conflit"] = membre_options(options, "conflit");
    r["reprise"] = booleen(options, "reprise");
    r["accordBombe"] = booleen(options, "accordBombe");
    r["bloquerExecutables"] = enfant || booleen(options, "bloquerExecutables");
    auto marque = lire_quarantaine(archive);
    r["marque"] = marque ? nlohmann::json(*marque) : nlohmann::json(nullptr);
    return r;
}

void archives_extraire(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> ReponseCommande {
        auto p = cadre::lire_parametres(x, cadre::requis<nlohmann::json>("options"), archive_appelee);
        if (!p)
            return std::unexpected(p.error());
        auto& [options, appelant] = *p;
        if (auto r = refuser_si_menace(appelant.archive.analyse); !r)
            return std::unexpected(r.error());
        auto mode = membre_options(options, "mode");
        fs::path parent = parent_par_defaut(appelant.archive.chemin, appelant.archive.recu);
        if (mode.is_string() && mode.get<std::string>() == "choisir") {
            cadre::DemandeDialogue d;
            d.sorte = cadre::DemandeDialogue::Sorte::ouvrir;
            d.dossiers = true;
            d.fenetre = appelant.label;
            d.dossier_depart = parent.string();
            auto choisi = chemin_choisi(x.appli(), d, "emplacement qui n'est pas un dossier local");
            if (!choisi)
                return std::unexpected(choisi.error());
            if (!*choisi)
                return cadre::ReponseIpc::json(nullptr);
            parent = **choisi;
        }
        auto requete = requete_extraction(appelant.archive.chemin, options, parent, appelant.archives->enfant.load());
        return repondre_tache(appelant, "extraire", requete, parent);
    });
}

void archives_glisser(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> ReponseCommande {
        auto liste = x.argument<nlohmann::json>("indices");
        if (!liste)
            return std::unexpected(liste.error());
        auto indices = std::make_optional<std::vector<std::uint64_t>>();
        if (!liste->is_array())
            return std::unexpected(cadre::erreur_argument_invalide(x.commande(), "indices", "tableau attendu"));
        for (const auto& v : *liste) {
            auto i = entier_positif(v);
            if (!i)
                return std::unexpected(
                    cadre::erreur_argument_invalide(x.commande(), "indices", "entier positif attendu"));
            indices->push_back(*i);
        }
        auto p = cadre::lire_parametres(x, cadre::facultatif<std::string>("base"),
                                        cadre::facultatif<std::string>("motDePasse"), archive_appelee);
        if (!p)
            return std::unexpected(p.error());
        auto& [base, mdp, appelant] = *p;
        const auto& archive = appelant.archive;
        if (auto r = refuser_si_menace(archive.analyse); !r)
            return std::unexpected(r.error());
        if (indices->empty())
            return cadre::ReponseIpc::json(nullptr);
        fs::path dossier = dossier_travail_archives("glisser") / coquille::jeton_hasard().substr(0, 12);
        std::error_code ec;
        fs::create_directories(dossier, ec);
        if (ec)
            return std::unexpected(erreur_es(ec.message()));
        auto requete = requete_travail("extraire", archive.chemin, mdp);
        requete["mode"] = "dans";
        requete["parent"] = texte_de_chemin(dossier);
        requete["indices"] = *indices;
        requete["base"] = base ? nlohmann::json(*base) : nlohmann::json(nullptr);
        requete["bloquerExecutables"] = appelant.archives->enfant.load();
        auto marque = lire_quarantaine(archive.chemin);
        requete["marque"] = marque ? nlohmann::json(*marque) : nlohmann::json(nullptr);
        auto rapport = cadre::attendre_bloquant(
            x.appli(), [requete] { return executer_travail_archives(requete, 120); }, "es:");
        if (!rapport)
            return std::unexpected(rapport.error());
        std::vector<std::string> chemins;
        fs::directory_iterator it(dossier, ec);
        if (ec)
            return std::unexpected(erreur_es(ec.message()));
        for (; it != fs::directory_iterator(); it.increment(ec)) {
            if (ec)
                break;
            chemins.push_back(it->path().string());
        }
        if (chemins.empty()) {
            auto bloques = membre_options(*rapport, "bloques");
            return std::unexpected(
                erreur_rien_a_glisser(bloques.is_array() && !bloques.empty() ? "bloque" : "es"));
        }
        auto fenetre = x.appli().fenetre(appelant.label);
        if (!fenetre)
            return std::unexpected(erreur_es("fenêtre introuvable"));
        // The drag starts on the main thread; its outcome is waited for at most 600 s.
        auto issue = std::make_shared<std::promise<std::expected<void, std::string>>>();
        auto futur = issue->get_future();
        x.appli().sur_fil_principal([fenetre = *fenetre, chemins, issue] {
            issue->set_value(fenetre.appliquer(cadre::op::GlisserFichiers{chemins}));
        });
        if (futur.wait_for(std::chrono::seconds(600)) == std::future_status::ready)
            if (auto r = futur.get(); !r)
                return std::unexpected(erreur_es(r.error()));
        return cadre::ReponseIpc::json(nullptr);
    });
}

} // namespace zizuze::archives
