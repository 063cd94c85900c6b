#include "musique/partage/dossiers.hpp"

#include <algorithm>
#include <set>
#include <unordered_map>

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "coquille/systeme.hpp"
#include "coquille/texte.hpp"
#include "musique/collections/dossier_partage.hpp"
#include "musique/magasin/empreinte.hpp"
#include "musique/magasin/index_fichier.hpp"
#include "plateforme/ascii.hpp"

namespace zizuze::musique::partage {

using nlohmann::json;
using namespace std::chrono;

namespace {

using TableDossiers = std::unordered_map<std::string, DossierPartage>;

void noter_dossier_partage(TableDossiers& table, const std::array<std::uint8_t, 32>& cle, const std::filesystem::path& chemin,
                           const std::string& nom, bool compter)
{
    auto id = id_partage_hmac(cle, "dossier", musique_id_chemin(chemin), 32);
    if (auto it = table.find(id); it != table.end()) {
        if (compter)
            ++it->second.titres;
        return;
    }
    if (table.size() >= DOSSIERS_PARTAGE_MAX)
        return;
    table.emplace(id, DossierPartage{id, chemin, nom, compter ? 1u : 0u});
}

std::string cle_tri(const std::string& nom)
{
    return coquille::minuscules_unicode(nom);
}

} // namespace

std::vector<DossierPartage> lister_dossiers_bibliotheque(const std::vector<std::filesystem::path>& dossiers,
                                                         const std::vector<MorceauMusique>& morceaux,
                                                         const std::array<std::uint8_t, 32>& cle)
{
    TableDossiers table;
    for (const auto& racine : dossiers) {
        const auto nom_racine = coquille::nom_du_chemin(racine);
        noter_dossier_partage(table, cle, racine, nom_racine, false);
        const auto racine_n = chemin_normalise(racine);
        for (const auto& m : morceaux) {
            if (!dossier_contient(m.chemin, racine))
                continue;
            auto courant = m.chemin.parent_path();
            while (true) {
                const bool meme = chemin_normalise(courant) == racine_n;
                if (!meme && !dossier_contient(courant, racine))
                    break;
                std::string nom = nom_racine;
                if (!meme) {
                    const auto relatif = courant.lexically_relative(racine);
                    for (const auto& c : relatif) {
                        nom += " \u203a ";
                        nom += coquille::texte_de_nom(c.native());
                    }
                }
                noter_dossier_partage(table, cle, courant, nom, true);
                if (meme || !courant.has_parent_path() || courant.parent_path() == courant)
                    break;
                courant = courant.parent_path();
            }
        }
    }
    std::vector<std::pair<std::string, DossierPartage>> tries;
    tries.reserve(table.size());
    for (auto& [id, d] : table)
        tries.emplace_back(cle_tri(d.nom), std::move(d));
    std::sort(tries.begin(), tries.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<DossierPartage> r;
    r.reserve(tries.size());
    for (auto& t : tries)
        r.push_back(std::move(t.second));
    return r;
}

std::expected<std::shared_ptr<const std::string>, std::string> lister_dossiers_partage_musique(EtatPartageMusique& etat)
{
    const auto generation = generation_musique();
    {
        auto cache = etat.cache_dossiers.reprendre([] {});
        if (*cache && duration_cast<seconds>(etat.maintenant() - (*cache)->fait).count() <= 19 &&
            (*cache)->generation == generation)
            return (*cache)->texte;
    }
    if (!etat.fournisseur.lire_bibliotheque)
        return std::unexpected(std::string("bibliothèque absente"));
    auto lu = etat.fournisseur.lire_bibliotheque();
    if (!lu)
        return std::unexpected(lu.error());
    const auto& [racines, morceaux] = *lu;
    const auto liste = lister_dossiers_bibliotheque(racines, morceaux, etat.cle);
    std::unordered_map<std::string, std::size_t> index;
    for (std::size_t i = 0; i < liste.size(); ++i)
        index[chemin_normalise(liste[i].chemin)] = i;
    std::vector<json> directs(liste.size(), json::array());
    for (const auto& m : morceaux)
        if (auto it = index.find(chemin_normalise(m.chemin.parent_path())); it != index.end())
            directs[it->second].push_back(id_partage_hmac(etat.cle, "titre", m.id, 16));
    json dossiers = json::array();
    for (std::size_t i = 0; i < liste.size(); ++i) {
        auto it = index.find(chemin_normalise(liste[i].chemin.parent_path()));
        const std::int64_t parent = it == index.end() ? -1 : static_cast<std::int64_t>(it->second);
        dossiers.push_back(json{{"c", liste[i].id}, {"n", liste[i].nom}, {"p", parent}, {"t", std::move(directs[i])}});
    }
    auto texte = std::make_shared<const std::string>(
        json{{"dossiers", std::move(dossiers)}, {"v", 2}}.dump(-1, ' ', false, json::error_handler_t::replace));
    *etat.cache_dossiers.reprendre([] {}) = EtatPartageMusique::ListeDossiers{etat.maintenant(), generation, texte};
    return texte;
}

std::expected<PartageMusique, std::string> valider_partage_musique(const json& v, const std::vector<DossierPartage>& dossiers)
{
    const json vide = json::object();
    const json& o = v.is_object() ? v : vide;
    for (const char* cle : {"id", "destinataire", "cible"}) {
        auto it = o.find(cle);
        if (it == o.end() || !it->is_string())
            return std::unexpected(fmt::format("{} manquant", cle));
    }
    PartageMusique p;
    p.id = plateforme::minuscules_ascii(o["id"].get_ref<const std::string&>());
    p.destinataire = plateforme::minuscules_ascii(o["destinataire"].get_ref<const std::string&>());
    p.cible = o["cible"].get<std::string>();
    if (!coquille::forme_uuid(p.id) || !coquille::forme_uuid(p.destinataire))
        return std::unexpected(std::string("identifiant invalide"));
    if (!forme_id_partage(p.cible))
        return std::unexpected(std::string("cible invalide"));
    auto s = o.find("sorte");
    const auto sorte = s != o.end() && s->is_string() ? partage_sorte(s->get_ref<const std::string&>()) : std::nullopt;
    if (!sorte)
        return std::unexpected(std::string("sorte invalide"));
    p.sorte = *sorte;
    auto t = o.find("telechargement");
    if (t == o.end() || !t->is_boolean())
        return std::unexpected(std::string("telechargement invalide"));
    p.telechargement = t->get<bool>();
    auto titres = o.find("titres");
    if (p.sorte == SortePartage::playlist) {
        if (titres == o.end() || !titres->is_array())
            return std::unexpected(std::string("titres manquants"));
        if (titres->size() > TITRES_PARTAGE_MAX)
            return std::unexpected(fmt::format("{} titres au plus", TITRES_PARTAGE_MAX));
        std::set<std::string> vus;
        for (const auto& e : *titres) {
            if (!e.is_string() || !forme_id_titre(e.get_ref<const std::string&>()))
                return std::unexpected(std::string("identifiant de titre invalide"));
            auto id = plateforme::minuscules_ascii(e.get_ref<const std::string&>());
            if (vus.insert(id).second)
                p.titres.push_back(std::move(id));
        }
        return p;
    }
    if (titres != o.end() && !titres->is_null())
        return std::unexpected(std::string("un dossier ne porte pas de titres"));
    auto curseur = dossiers.begin();
    const auto* d = dossier_partage_par_id(curseur, dossiers.end(), p.cible);
    if (!d)
        return std::unexpected(std::string("dossier inconnu de la bibliothèque"));
    p.dossier = d->chemin;
    return p;
}

json partages_musique_json(const PartagesMusique& l, const std::vector<DossierPartage>& dossiers)
{
    std::unordered_map<std::string_view, const DossierPartage*> par_id;
    for (const auto& d : dossiers)
        par_id.emplace(d.id, &d);
    json partages = json::array();
    for (const auto& p : l.partages) {
        const DossierPartage* d = nullptr;
        if (p.sorte == SortePartage::dossier)
            if (auto it = par_id.find(p.cible); it != par_id.end())
                d = it->second;
        const std::uint64_t titres = p.sorte == SortePartage::playlist ? p.titres.size() : d ? d->titres : 0;
        partages.push_back(json{{"id", p.id},
                                {"destinataire", p.destinataire},
                                {"cible", p.cible},
                                {"sorte", texte_sorte(p.sorte)},
                                {"telechargement", p.telechargement},
                                {"titres", titres},
                                {"dossier", d ? json(d->nom) : json(nullptr)},
                                {"introuvable", p.sorte == SortePartage::dossier && !d}});
    }
    json liste = json::array();
    for (const auto& d : dossiers)
        liste.push_back(json{{"cible", d.id}, {"nom", d.nom}, {"titres", d.titres}});
    return json{{"compte", l.compte ? json(*l.compte) : json(nullptr)},
                {"partages", std::move(partages)},
                {"dossiers", std::move(liste)}};
}

} // namespace zizuze::musique::partage
