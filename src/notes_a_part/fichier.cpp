#include "notes_a_part/fichier.hpp"

#include <system_error>
#include <unordered_set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "coquille/dossiers_appli.hpp"
#include "coquille/texte.hpp"
#include "plateforme/dossiers.hpp"
#include "plateforme/fichier_atomique.hpp"
#include "plateforme/mise_de_cote.hpp"

namespace zizuze::notes_a_part {

std::optional<std::filesystem::path> chemin_notes_a_part()
{
    auto d = coquille::dossier_donnees_cadre();
    if (!d)
        return std::nullopt;
    return *d / NOM_FICHIER_NOTES;
}

std::vector<NoteOuverte> lire_notes_a_part(std::string_view texte)
{
    std::vector<NoteOuverte> r;
    if (!coquille::utf8_valide(texte))
        return r;
    auto racine = nlohmann::json::parse(texte, nullptr, false);
    if (racine.is_discarded() || !racine.is_object())
        return r;
    auto ouvertes = racine.find("ouvertes");
    if (ouvertes == racine.end() || !ouvertes->is_array())
        return r;
    std::unordered_set<std::string> vus;
    for (const auto& e : *ouvertes) {
        if (!e.is_object())
            continue;
        auto id = e.find("id");
        if (id == e.end() || !id->is_string())
            continue;
        const auto& texte_id = id->get_ref<const std::string&>();
        // The first entry of an identifier wins.
        if (!note_id_valide(texte_id) || !vus.insert(texte_id).second)
            continue;
        auto p = e.find("premierPlan");
        r.push_back(NoteOuverte{texte_id, p == e.end() || !p->is_boolean() || p->get<bool>()});
    }
    return r;
}

std::string texte_notes_a_part(const std::vector<NoteOuverte>& liste)
{
    auto ouvertes = nlohmann::json::array();
    for (const auto& n : liste)
        ouvertes.push_back({{"id", n.id}, {"premierPlan", n.premier_plan}});
    return nlohmann::json{{"ouvertes", std::move(ouvertes)}}.dump();
}

std::optional<std::string> notes_a_part_abime(std::string_view texte)
{
    if (!coquille::utf8_valide(texte))
        return "texte non UTF-8";
    nlohmann::json racine;
    if (auto cause = plateforme::objet_json_abime(texte, racine))
        return cause;
    if (auto o = racine.find("ouvertes"); o == racine.end() || !o->is_array())
        return "liste « ouvertes » absente";
    return std::nullopt;
}

std::vector<NoteOuverte> notes_a_part_charger()
{
    auto chemin = chemin_notes_a_part();
    if (!chemin)
        return {};
    auto texte = plateforme::lire_ou_mettre_de_cote(*chemin, "notes à part", notes_a_part_abime);
    if (!texte)
        return {};
    return lire_notes_a_part(*texte);
}

void notes_a_part_sauver(const std::vector<NoteOuverte>& liste)
{
    auto chemin = chemin_notes_a_part();
    if (!chemin)
        return;
    // A folder that cannot be made shows up as the write's own failure.
    (void)plateforme::creer_dossiers_prives(chemin->parent_path());
    if (auto r = plateforme::remplacer_fichier(*chemin, texte_notes_a_part(liste)); !r) {
        fmt::print(stderr, "notes à part : {} non écrit : {}\n", chemin->string(),
                   std::system_category().message(r.error()));
        std::fflush(stderr);
    }
}

} // namespace zizuze::notes_a_part
