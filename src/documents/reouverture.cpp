#include "documents/reouverture.hpp"

#include "coquille/fils/detaches.hpp"
#include "coquille/texte.hpp"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "coquille/systeme.hpp"
#include "documents/brouillons.hpp"
#include "documents/instantane.hpp"
#include "documents/position.hpp"
#include "plateforme/lecture_fichier.hpp"
#include "plateforme/mise_de_cote.hpp"

namespace zizuze::documents {

namespace {

constexpr std::uint64_t AGE_MAX_MS = 600000;
constexpr std::uint64_t AGE_MAX_ROUVRIR_MS = 86400000;
// A quit nobody could answer (a signal, a logout) is followed by a start hours or days
// later: its list holds for as long as the drafts it reopens.
constexpr std::uint64_t AGE_MAX_SORTIE_MS =
    std::chrono::duration_cast<std::chrono::milliseconds>(AGE_MAX_BROUILLON).count();

std::mutex& verrou_rouvreurs()
{
    static std::mutex m;
    return m;
}

std::map<SorteDocument, Rouvreur>& rouvreurs()
{
    static std::map<SorteDocument, Rouvreur> r;
    return r;
}

Rouvreur rouvreur_de(SorteDocument sorte)
{
    std::lock_guard l(verrou_rouvreurs());
    auto it = rouvreurs().find(sorte);
    return it == rouvreurs().end() ? Rouvreur() : it->second;
}

void non_rouvert(std::string_view cause)
{
    fmt::print(stderr, "documents à part : document non rouvert ({})\n", cause);
}

} // namespace

void installer_rouvreur(SorteDocument sorte, Rouvreur rouvreur)
{
    std::lock_guard l(verrou_rouvreurs());
    if (rouvreur)
        rouvreurs()[sorte] = std::move(rouvreur);
    else
        rouvreurs().erase(sorte);
}

bool documents_ouverts_acceptes(const nlohmann::json& fichier, std::uint64_t maintenant, bool rouvrir)
{
    if (!fichier.is_object())
        return false;
    auto v = fichier.find("version");
    auto e = fichier.find("ecrit");
    auto entier_positif = [](const nlohmann::json& n) {
        return n.is_number_unsigned() || (n.is_number_integer() && n.get<std::int64_t>() >= 0);
    };
    if (v == fichier.end() || !entier_positif(*v) || v->get<std::uint64_t>() != 1)
        return false;
    if (e == fichier.end() || !entier_positif(*e))
        return false;
    std::uint64_t ecrit = e->get<std::uint64_t>();
    std::uint64_t age = maintenant > ecrit ? maintenant - ecrit : 0;
    auto sortie = fichier.find("sortie");
    if (sortie != fichier.end() && sortie->is_boolean() && sortie->get<bool>())
        return age <= AGE_MAX_SORTIE_MS;
    return age <= (rouvrir ? AGE_MAX_ROUVRIR_MS : AGE_MAX_MS);
}

std::optional<nlohmann::json> lire_documents_ouverts(const std::vector<std::string>& arguments,
                                                     std::uint64_t maintenant)
{
    auto chemin = chemin_donnees_documents(NOM_DOCUMENTS_OUVERTS);
    if (!chemin)
        return std::nullopt;
    // A damaged list is set aside (it names the user's documents); a whole one is read once:
    // whatever it holds, it never comes back at a later start.
    nlohmann::json fichier;
    auto texte = plateforme::lire_ou_mettre_de_cote(
        *chemin, "documents à part", [&fichier](std::string_view t) { return plateforme::objet_json_abime(t, fichier); });
    if (!texte)
        return std::nullopt;
    effacer_documents_ouverts();
    bool rouvrir = false;
    for (std::size_t i = 1; i < arguments.size(); ++i)
        rouvrir = rouvrir || arguments[i] == "--rouvrir-documents";
    if (!documents_ouverts_acceptes(fichier, maintenant, rouvrir))
        return std::nullopt;
    return fichier;
}

bool messagerie_visible(const nlohmann::json& fichier)
{
    auto m = fichier.find("messagerie");
    return m != fichier.end() && m->is_string() && m->get_ref<const std::string&>() == "visible";
}

void rouvrir_documents_au_demarrage(const cadre::Application& appli, const nlohmann::json& fichier)
{
    auto documents = fichier.find("documents");
    if (documents == fichier.end() || !documents->is_array())
        return;
    for (const auto& fiche : *documents) {
        std::optional<SorteDocument> sorte;
        if (fiche.is_object())
            if (auto g = fiche.find("genre"); g != fiche.end() && g->is_string())
                sorte = sorte_du_genre(g->get_ref<const std::string&>());
        if (!sorte) {
            non_rouvert("genre inconnu");
            continue;
        }
        auto p = fiche.find("position");
        std::string suffixe = suffixe_reprise(p == fiche.end() ? nullptr : &*p);
        bool avec_chemin = fiche.contains("chemin") && fiche["chemin"].is_string();
        // Without a file only a site PDF and the music window come back.
        if (!avec_chemin && *sorte != SorteDocument::pdf && *sorte != SorteDocument::musique)
            continue;
        if (avec_chemin && *sorte == SorteDocument::musique)
            continue;
        auto rouvreur = rouvreur_de(*sorte);
        if (!rouvreur) {
            non_rouvert(fmt::format("fenêtres « {} » indisponibles", nom_de_sorte(*sorte)));
            continue;
        }
        auto label = rouvreur(appli, fiche, suffixe);
        if (!label) {
            non_rouvert(label.error());
            continue;
        }
        if (auto place = fiche.find("place"); place != fiche.end() && place->is_object())
            place_appliquer(appli, *label, *place);
    }
}

bool DocumentsARouvrir::principale_cachee() const
{
    return fichier && !messagerie_visible(*fichier);
}

void DocumentsARouvrir::lancer(const cadre::Application& appli) const
{
    if (!fichier)
        return;
    coquille::lancer_fil_ou_arreter([appli, f = *fichier] { rouvrir_documents_au_demarrage(appli, f); });
}

DocumentsARouvrir preparer_documents_a_rouvrir(const std::vector<std::string>& arguments)
{
    return DocumentsARouvrir{lire_documents_ouverts(arguments, coquille::maintenant_ms())};
}

Rouvreur rouvreur_par_chemin(OuvrirChemin ouvrir, std::string sans_chemin)
{
    return [ouvrir = std::move(ouvrir), sans_chemin = std::move(sans_chemin)](
               const cadre::Application& appli, const nlohmann::json& fiche,
               const std::string& suffixe) -> std::expected<std::string, std::string> {
        auto c = fiche.find("chemin");
        if (c == fiche.end() || !c->is_string())
            return std::unexpected(sans_chemin);
        // Recorded as texte_de_nom gives it: the name's own bytes back.
        return ouvrir(appli, std::filesystem::path(coquille::nom_de_texte(c->get<std::string>())), suffixe);
    };
}

} // namespace zizuze::documents
