#include "mediatheque/page/resumes_ia.hpp"

#include "coquille/texte.hpp"
#include "mediatheque/enregistrements/chargement.hpp"
#include "mediatheque/enregistrements/json/membre.hpp"
#include "mediatheque/enrichi/enrichi_fiche.hpp"
#include "mediatheque/enrichi/enrichi_textes.hpp"
#include "mediatheque/mod/catalogue_construit.hpp"
#include "mediatheque/mod/operations.hpp"
#include "mediatheque/mod/reconstruction.hpp"
#include "caracteres/unicode.hpp"

#include <nlohmann/json.hpp>

#include <array>
#include <cstdint>

namespace zizuze::mediatheque {

using Json = nlohmann::json;

namespace {

constexpr std::size_t TITRE_IA_MAX = 200;

// The title key the summaries are stored under (the one resume_ia_correspond recognises).
std::string cle_resume(bool film, const Json& entree)
{
    const auto& wd = membre(entree, "wikidata");
    const auto& a = membre(entree, "annee");
    std::optional<std::uint32_t> annee;
    if (a.is_number_unsigned() && a.get<std::uint64_t>() <= UINT32_MAX)
        annee = a.get<std::uint32_t>();
    else if (a.is_number_integer() && a.get<std::int64_t>() >= 0 && a.get<std::int64_t>() <= UINT32_MAX)
        annee = static_cast<std::uint32_t>(a.get<std::int64_t>());
    return tmdb_cle_recherche(film, wd.is_string() ? std::optional<std::string>(wd.get<std::string>()) : std::nullopt,
                              membre(entree, "titre").get_ref<const std::string&>(), annee);
}

const Json& document_du_catalogue(const EtatMediatheque& etat)
{
    static const Json vide;
    return etat.catalogue ? etat.catalogue->document : vide;
}

// Quotes and emphasis marks the model wraps its answer in.
std::string_view sans_marques(std::string_view t)
{
    static constexpr std::array<std::string_view, 5> marques{"\"", "*", "_", "«", "»"};
    for (bool encore = true; encore;) {
        encore = false;
        for (auto m : marques) {
            if (t.starts_with(m)) {
                t.remove_prefix(m.size());
                encore = true;
            }
            if (t.ends_with(m)) {
                t.remove_suffix(m.size());
                encore = true;
            }
        }
    }
    return t;
}

} // namespace

Json resume_ia_suivant(ContexteMediatheque& contexte, std::uint64_t maintenant)
{
    auto etat = mediatheque_verrouiller(contexte);
    if (!etat->reglage.resume_ia || etat->etape != "pret")
        return nullptr;
    const Json& document = document_du_catalogue(*etat);
    for (const bool film : {true, false}) {
        const Json& entrees = membre(document, film ? "films" : "series");
        if (!entrees.is_array())
            continue;
        for (const Json& e : entrees) {
            if (!e.is_object() || membre(e, "famille") == Json(true))
                continue;
            const Json& titre = membre(e, "titre");
            if (!titre.is_string() || titre.get_ref<const std::string&>().empty())
                continue;
            const Json& synopsis = membre(e, "synopsis");
            if (synopsis.is_string() && !synopsis.get_ref<const std::string&>().empty())
                continue;
            std::string cle = cle_resume(film, e);
            auto it = etat->cache.enrichi.ia.find(cle);
            if (!resume_ia_a_proposer(maintenant, it == etat->cache.enrichi.ia.end() ? nullptr : &it->second))
                continue;
            return Json{{"id", std::move(cle)},
                        {"genre", film ? "film" : "serie"},
                        {"titre", std::string(coquille::premiers_caracteres(titre.get_ref<const std::string&>(),
                                                                             TITRE_IA_MAX))},
                        {"annee", membre(e, "annee")},
                        {"genres", textes_json_collecter(membre(e, "genres"), 4)},
                        {"realisateurs", textes_json_collecter(membre(e, "realisateurs"), 2)}};
        }
    }
    return nullptr;
}

std::optional<std::string> resume_ia_retenu(std::string_view texte)
{
    const std::string propre = texte_nettoyer(texte);
    const std::string_view s = coquille::rogner(sans_marques(coquille::rogner(propre)));
    if (caracteres::nb_caracteres(s) < RESUME_IA_MIN)
        return std::nullopt;
    const std::string plie = coquille::texte_sans_accents(s);
    for (std::string_view refus : {"inconnu", "je ne connais", "i don't know", "desole"})
        if (plie.starts_with(refus))
            return std::nullopt;
    return texte_tronquer_phrase(s, RESUME_IA_MAX);
}

std::expected<void, std::string> resume_ia_rendre(ContexteMediatheque& contexte, std::string_view cle,
                                                  const std::optional<std::string>& texte, const std::string& nom_pc,
                                                  std::uint64_t maintenant)
{
    {
        auto etat = mediatheque_verrouiller(contexte);
        if (!etat->reglage.resume_ia)
            return std::unexpected(std::string("option désactivée"));
        const Json& document = document_du_catalogue(*etat);
        bool trouve = false;
        for (const bool film : {true, false}) {
            const Json& entrees = membre(document, film ? "films" : "series");
            if (!entrees.is_array())
                continue;
            for (const Json& e : entrees)
                if (resume_ia_correspond(cle, film, e)) {
                    trouve = true;
                    break;
                }
            if (trouve)
                break;
        }
        if (!trouve)
            return std::unexpected(std::string("titre inconnu"));
        etat->cache.enrichi.ia.insert_or_assign(std::string(cle),
                                                ResumeIa{texte ? resume_ia_retenu(*texte) : std::nullopt, maintenant});
        cache_enregistrer(contexte.dossier, *etat);
    } // the rebuild takes the lock itself
    catalogue_reconstruire(contexte, nom_pc);
    return {};
}

} // namespace zizuze::mediatheque
