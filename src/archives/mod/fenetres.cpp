#include "archives/mod/fenetres.hpp"

#include <type_traits>
#include <utility>

#include <nlohmann/json.hpp>

#include "archives/antivirus.hpp"
#include "archives/mod/taches.hpp"
#include "coquille/dossiers_appli.hpp"
#include "coquille/texte.hpp"
#include "plateforme/dossiers.hpp"

namespace zizuze::archives {

namespace fs = std::filesystem;

std::expected<std::string, std::string> garde_fenetre_archives(std::string_view label)
{
    if (!label.starts_with(PREFIXE_FENETRE))
        return std::unexpected("es:réservé aux fenêtres Archives");
    return std::string(label.substr(PREFIXE_FENETRE.size()));
}

std::string erreur_verrou()
{
    // GCC 12 at -O2 takes the prefix that operator+(const char*, std::string&&) inserts for a
    // copy out of the string's bounds (false -Warray-bounds / -Wstringop-overread, GCC bug 105329).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wstringop-overread"
    return "es:" + std::string(TEXTE_VERROU_EMPOISONNE);
#pragma GCC diagnostic pop
}

std::expected<std::shared_ptr<TacheArchives>, std::string>
tache_de_fenetre(Archives& archives, std::string_view label, const std::string& id)
{
    auto cle = garde_fenetre_archives(label);
    if (!cle)
        return std::unexpected(cle.error());
    std::shared_ptr<TacheArchives> tache;
    {
        auto taches = archives.taches.verrouiller();
        if (taches.empoisonne())
            return std::unexpected(erreur_verrou());
        auto it = taches->find(id);
        if (it == taches->end())
            return std::unexpected("es:tâche inconnue");
        tache = it->second;
    }
    auto champs = tache->champs.verrouiller();
    if (champs.empoisonne() || champs->fenetre != *cle)
        return std::unexpected("es:tâche d'une autre fenêtre");
    return tache;
}

namespace {

// `lire` on the caller's entry (null without one) under the windows' lock, once the label
// passed the guard.
template <class F>
auto lire_fenetre(Archives& archives, std::string_view label, F&& lire)
    -> std::invoke_result_t<F, const FenetreArchives*>
{
    auto cle = garde_fenetre_archives(label);
    if (!cle)
        return std::unexpected(cle.error());
    auto fenetres = archives.fenetres.verrouiller();
    if (fenetres.empoisonne())
        return std::unexpected(erreur_verrou());
    auto it = fenetres->find(*cle);
    return std::forward<F>(lire)(it == fenetres->end() ? nullptr : &it->second);
}

} // namespace

std::expected<ArchiveDeFenetre, std::string> archive_de_fenetre(Archives& archives, std::string_view label)
{
    return lire_fenetre(archives, label, [](const FenetreArchives* f) -> std::expected<ArchiveDeFenetre, std::string> {
        if (!f || !f->chemin)
            return std::unexpected("aucune-archive:");
        return ArchiveDeFenetre{*f->chemin, f->recu, f->analyse};
    });
}

std::expected<std::vector<fs::path>, std::string> sources_de_fenetre(Archives& archives, std::string_view label)
{
    return lire_fenetre(archives, label, [](const FenetreArchives* f) -> std::expected<std::vector<fs::path>, std::string> {
        if (!f)
            return std::vector<fs::path>{};
        return f->sources;
    });
}

nlohmann::json vue_sources(const std::vector<fs::path>& sources)
{
    nlohmann::json v = nlohmann::json::array();
    for (const auto& s : sources) {
        std::error_code ec;
        auto statut = fs::status(s, ec);
        bool dossier = !ec && fs::is_directory(statut);
        std::uint64_t taille = 0;
        if (!ec && fs::is_regular_file(statut)) {
            auto t = fs::file_size(s, ec);
            taille = ec ? 0 : t;
        }
        std::string nom = nom_de_fichier(s);
        v.push_back({{"dossier", dossier}, {"nom", nom.empty() ? "?" : nom}, {"taille", taille}});
    }
    return v;
}

std::optional<std::uint64_t> entier_positif(const nlohmann::json& v)
{
    if (v.is_number_unsigned())
        return v.get<std::uint64_t>();
    if (v.is_number_integer() && v.get<std::int64_t>() >= 0)
        return static_cast<std::uint64_t>(v.get<std::int64_t>());
    return std::nullopt;
}

nlohmann::json membre_options(const nlohmann::json& options, const char* cle)
{
    if (options.is_object())
        if (auto it = options.find(cle); it != options.end())
            return *it;
    return nullptr;
}

std::string erreur_es(std::string_view texte)
{
    return "es:" + std::string(texte);
}

std::string erreur_rien_a_glisser(std::string_view code)
{
    return std::string(code) + ":rien à glisser";
}

nlohmann::json requete_travail(std::string_view op, const fs::path& chemin, const std::optional<std::string>& mdp)
{
    nlohmann::json r = nlohmann::json::object();
    r["op"] = std::string(op);
    r["chemin"] = coquille::texte_de_nom(chemin.native());
    r["mdp"] = mdp ? nlohmann::json(*mdp) : nlohmann::json(nullptr);
    return r;
}

std::string nom_de_fichier(const fs::path& chemin)
{
    return coquille::texte_de_nom(chemin.filename().native());
}

fs::path dossier_travail_archives(std::string_view nom)
{
    if (auto cache = plateforme::dossier_cache_utilisateur())
        return *cache / "com.brenza.desktop" / "archives" / nom;
    // Never a fixed name in the shared temporary folder: the private one stands in for it.
    if (auto prive = plateforme::dossier_temporaire_prive())
        return *prive / "archives" / nom;
    return plateforme::dossier_temporaire_systeme() / "zizuze" / "archives" / nom;
}

std::optional<fs::path> chemin_archives_json()
{
    auto d = coquille::dossier_donnees_cadre();
    if (!d)
        return std::nullopt;
    return *d / "archives.json";
}

} // namespace zizuze::archives
