#include "mon_pc/envois/index_sauvegarde.hpp"

#include <nlohmann/json.hpp>

#include "coquille/texte.hpp"
#include "mon_pc/stockage/json_strict.hpp"

namespace zizuze::mon_pc {

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;

std::string nom_index_sauvegarde(std::string_view tel)
{
    std::string garde;
    for (char c : tel)
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_')
            garde += c;
    return "mon-pc-sauvegarde-" + garde + ".json";
}

std::optional<IndexSauvegarde> lire_index_sauvegarde(std::string_view texte)
{
    auto lu = lire_json_strict(texte);
    if (!lu || !lu->is_object())
        return std::nullopt;
    const json& racine = *lu;
    IndexSauvegarde index;
    auto photos = racine.find("photos");
    if (photos == racine.end())
        return index;
    if (!photos->is_object())
        return std::nullopt;
    for (const auto& [cle, p] : photos->items()) {
        if (!p.is_object())
            return std::nullopt;
        auto chemin = p.find("chemin");
        auto taille = p.find("taille");
        auto sha = p.find("sha256");
        if (chemin == p.end() || !chemin->is_string() || taille == p.end() || !taille->is_number_unsigned() ||
            sha == p.end() || !sha->is_string())
            return std::nullopt;
        index.photos[cle] = PhotoSauvee{chemin->get<std::string>(), taille->get<std::uint64_t>(), sha->get<std::string>()};
    }
    return index;
}

std::expected<std::string, std::string> ecrire_index_sauvegarde(const IndexSauvegarde& index)
{
    ojson photos = ojson::object();
    for (const auto& [cle, p] : index.photos) {
        if (!coquille::utf8_valide(p.chemin.native()) || !coquille::utf8_valide(cle) || !coquille::utf8_valide(p.sha256))
            return std::unexpected("path contains invalid UTF-8 characters");
        ojson e = ojson::object();
        e["chemin"] = p.chemin.native();
        e["taille"] = p.taille;
        e["sha256"] = p.sha256;
        photos[cle] = std::move(e);
    }
    ojson racine = ojson::object();
    racine["photos"] = std::move(photos);
    return racine.dump(2);
}

} // namespace zizuze::mon_pc
