#include "mediatheque/doublons/ordres.hpp"

#include "coquille/valeurs_json.hpp"
#include "mediatheque/noms/noms_titres.hpp"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>

namespace zizuze::mediatheque {

namespace {

std::string titre_normalise(const nlohmann::json& objet)
{
    if (!objet.is_object())
        return {};
    auto it = objet.find("titre");
    if (it == objet.end() || !it->is_string())
        return {};
    return noms_normaliser(it->get_ref<const std::string&>());
}

struct Qualite {
    unsigned __int128 pixels = 0;
    std::size_t pistes = 0;
};

Qualite qualite_video(const nlohmann::json& objet)
{
    Qualite q;
    if (!objet.is_object())
        return q;
    if (auto video = objet.find("video"); video != objet.end() && video->is_object())
        q.pixels = static_cast<unsigned __int128>(coquille::champ_entier_positif(*video, "largeur")) *
                   coquille::champ_entier_positif(*video, "hauteur");
    if (auto audio = objet.find("audio"); audio != objet.end() && audio->is_array())
        q.pistes = audio->size();
    return q;
}

const std::string* id_texte(const nlohmann::json& objet)
{
    if (!objet.is_object())
        return nullptr;
    auto it = objet.find("id");
    return it != objet.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}

} // namespace

bool ordre_par_titre(const nlohmann::json& a, const nlohmann::json& b)
{
    return titre_normalise(a) < titre_normalise(b);
}

bool ordre_doublons(const nlohmann::json& a, const nlohmann::json& b)
{
    auto qa = qualite_video(a), qb = qualite_video(b);
    if (qa.pixels != qb.pixels)
        return qa.pixels > qb.pixels;
    if (qa.pistes != qb.pistes)
        return qa.pistes > qb.pistes;
    auto ia = id_texte(a), ib = id_texte(b);
    if (!ia || !ib)
        return !ia && ib;
    return *ia < *ib;
}

std::pair<std::uint64_t, std::uint64_t> version_qualite(const nlohmann::json& entree)
{
    auto q = qualite_video(entree);
    const unsigned __int128 plafond = UINT64_MAX;
    return {static_cast<std::uint64_t>(q.pixels > plafond ? plafond : q.pixels), q.pistes};
}

} // namespace zizuze::mediatheque
