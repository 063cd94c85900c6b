#include "mediatheque/reperes/manuels.hpp"

#include "mediatheque/analyse/chapitres.hpp"
#include "mediatheque/enregistrements/chargement.hpp"
#include "mediatheque/mod/catalogue_construit.hpp"
#include "mediatheque/mod/reconstruction.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>

namespace zizuze::mediatheque::reperes {

using json = nlohmann::json;
using mediatheque::Entree;
using mediatheque::Reperes;

namespace {

constexpr double LIMITE_SANS_DUREE = 172800; // 48 hours

bool id_valide(const json& v)
{
    if (!v.is_string())
        return false;
    const auto& t = v.get_ref<const std::string&>();
    return t.size() == 32 && std::all_of(t.begin(), t.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

// Whole seconds, halves away from zero, within 0..2^32-1.
std::uint32_t secondes(double s)
{
    const double r = std::round(s);
    if (!(r > 0))
        return 0;
    if (r >= 4294967295.0)
        return std::numeric_limits<std::uint32_t>::max();
    return static_cast<std::uint32_t>(r);
}

std::uint32_t positif(std::int64_t v)
{
    if (v <= 0)
        return 0;
    return static_cast<std::uint32_t>(std::min<std::int64_t>(v, std::numeric_limits<std::uint32_t>::max()));
}

bool vrai(const json& corps, const char* cle)
{
    auto it = corps.find(cle);
    return it != corps.end() && it->is_boolean() && it->get<bool>();
}

std::optional<double> duree(const Entree& e)
{
    if (e.sonde && e.sonde->duree_s && std::isfinite(*e.sonde->duree_s))
        return *e.sonde->duree_s;
    return std::nullopt;
}

// The computed markers of the entry, else those of its chapters, else none.
std::optional<Reperes> reference(const Entree& e)
{
    if (e.reperes && e.reperes->reperes)
        return *e.reperes->reperes;
    if (e.sonde)
        return analyse::reperes_depuis_chapitres(e.sonde->chapitres, duree(e).value_or(0));
    return std::nullopt;
}

std::optional<Entree> entree_du_media(const mediatheque::EtatMediatheque& etat, const std::string& id)
{
    if (!etat.catalogue)
        return std::nullopt;
    const auto& medias = etat.catalogue->tables.medias;
    auto chemin = medias.find(id);
    if (chemin == medias.end())
        return std::nullopt;
    return reperes_entree_copier(etat.cache.videos, chemin->second);
}

// The edited episode's correction carried to another episode of its season.
Reperes deplacer(const Reperes& manuel, const Entree& moi, const Entree& autre)
{
    const auto r_moi = reference(moi), r_autre = reference(autre);
    Reperes r;
    r.source = "manuel";
    r.confiance = 100;
    if (manuel.intro) {
        if (r_moi && r_autre && r_moi->intro && r_autre->intro) {
            r.intro = std::pair{
                positif(std::int64_t(manuel.intro->first) - r_moi->intro->first + r_autre->intro->first),
                positif(std::int64_t(manuel.intro->second) - r_moi->intro->second + r_autre->intro->second)};
        } else {
            r.intro = manuel.intro;
        }
    }
    if (manuel.generique) {
        const auto d_moi = duree(moi), d_autre = duree(autre);
        if (r_moi && r_autre && r_moi->generique && r_autre->generique)
            r.generique = positif(std::int64_t(*manuel.generique) - *r_moi->generique + *r_autre->generique);
        else if (d_moi && d_autre && *d_moi > 0 && *d_autre > 0)
            r.generique = secondes(std::max(0.0, *d_autre + (double(*manuel.generique) - *d_moi)));
        else
            r.generique = manuel.generique;
    }
    return r;
}

} // namespace

std::optional<Entree> reperes_entree_copier(const std::map<std::string, Entree>& entrees, const std::string& chemin)
{
    auto it = entrees.find(chemin);
    if (it == entrees.end())
        return std::nullopt;
    return it->second;
}

std::expected<json, RefusReperes> reperes_enregistrer_manuels(mediatheque::ContexteMediatheque& contexte,
                                                              const json& corps, const std::string& nom_pc)
{
    if (!corps.is_object() || !corps.contains("media") || !id_valide(corps["media"]))
        return std::unexpected(RefusReperes{400, "média invalide"});
    const std::string id = corps["media"].get<std::string>();
    {
        auto g = mediatheque::mediatheque_verrouiller(contexte);
        mediatheque::mediatheque_charger(contexte.dossier, *g);
        const auto moi = entree_du_media(*g, id);
        if (!moi)
            return std::unexpected(RefusReperes{404, "média inconnu"});
        std::vector<std::string> saison;
        if (vrai(corps, "saison") && g->catalogue)
            for (const auto& episodes : g->catalogue->saisons_episodes)
                if (std::find(episodes.begin(), episodes.end(), id) != episodes.end()) {
                    saison = episodes;
                    break;
                }
        auto& table = g->reglage.reperes;
        if (vrai(corps, "auto")) {
            table.erase(id);
            for (const auto& autre : saison)
                table.erase(autre);
        } else {
            const double limite = duree(*moi).value_or(LIMITE_SANS_DUREE);
            Reperes manuel;
            manuel.source = "manuel";
            manuel.confiance = 100;
            auto intro = corps.find("intro");
            if (intro != corps.end() && !intro->is_null()) {
                if (!intro->is_array() || intro->size() != 2 || !(*intro)[0].is_number() || !(*intro)[1].is_number())
                    return std::unexpected(RefusReperes{400, "intro invalide"});
                const double debut = (*intro)[0].get<double>(), fin = (*intro)[1].get<double>();
                if (!(0 <= debut && debut < fin && fin <= limite))
                    return std::unexpected(RefusReperes{400, "intro invalide"});
                manuel.intro = std::pair{secondes(debut), secondes(fin)};
            }
            auto generique = corps.find("generique");
            if (generique != corps.end() && !generique->is_null()) {
                if (!generique->is_number())
                    return std::unexpected(RefusReperes{400, "générique invalide"});
                const double v = generique->get<double>();
                if (!(0 <= v && v <= limite))
                    return std::unexpected(RefusReperes{400, "générique invalide"});
                manuel.generique = secondes(v);
            }
            for (const auto& autre : saison) {
                if (autre == id)
                    continue;
                if (auto e = entree_du_media(*g, autre))
                    table.insert_or_assign(autre, deplacer(manuel, *moi, *e));
            }
            table.insert_or_assign(id, manuel);
            while (table.size() > REPERES_MANUELS_MAX)
                table.erase(table.begin());
        }
        if (auto r = mediatheque::reglage_enregistrer(contexte.dossier, g->reglage); !r)
            return std::unexpected(RefusReperes{500, r.error()});
    }
    // The rebuild takes the library lock itself and reads the side files without it.
    mediatheque::catalogue_reconstruire(contexte, nom_pc);
    const auto generation = mediatheque::mediatheque_verrouiller(contexte)->generation;
    return json{{"ok", true}, {"generation", generation}};
}

} // namespace zizuze::mediatheque::reperes
