#include "cadre/sans_tete/references.hpp"

#include <optional>

namespace zizuze::cadre::sans_tete {

namespace {

bool caractere_de_nom(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool caractere_de_membre(char c)
{
    return caractere_de_nom(c) || c == '-';
}

// A reference starting at texte[debut] ("$"): its length and the value it names; no length
// when no kept name follows the "$".
struct Reference {
    std::size_t longueur = 0;
    std::expected<nlohmann::json, std::string> valeur;
};

std::optional<Reference> lire_reference(std::string_view texte, std::size_t debut, const Nommees& nommees)
{
    std::size_t fin = debut + 1;
    while (fin < texte.size() && caractere_de_nom(texte[fin]))
        ++fin;
    if (fin == debut + 1)
        return std::nullopt;
    auto it = nommees.find(texte.substr(debut + 1, fin - debut - 1));
    const bool membre_suit = fin + 1 < texte.size() && texte[fin] == '.' && caractere_de_membre(texte[fin + 1]);
    // A bare "$word" of an unknown name is text; with a member it was meant as a reference.
    if (it == nommees.end() && !membre_suit)
        return std::nullopt;
    if (it == nommees.end() || it->second.is_discarded()) { // never kept, or its call failed
        while (fin + 1 < texte.size() && texte[fin] == '.' && caractere_de_membre(texte[fin + 1]))
            for (++fin; fin < texte.size() && caractere_de_membre(texte[fin]);)
                ++fin;
        return Reference{fin - debut, std::unexpected("référence introuvable : " +
                                                      std::string(texte.substr(debut, fin - debut)))};
    }
    const nlohmann::json* courant = &it->second;
    // Members follow while a "." is followed by a member's characters.
    while (fin + 1 < texte.size() && texte[fin] == '.' && caractere_de_membre(texte[fin + 1])) {
        std::size_t f = fin + 1;
        while (f < texte.size() && caractere_de_membre(texte[f]))
            ++f;
        const std::string membre(texte.substr(fin + 1, f - fin - 1));
        const nlohmann::json* suivant = nullptr;
        if (courant->is_object()) {
            if (auto m = courant->find(membre); m != courant->end())
                suivant = &*m;
        } else if (courant->is_array() && membre.find_first_not_of("0123456789") == std::string::npos &&
                   membre.size() < 10 && std::stoul(membre) < courant->size()) {
            suivant = &(*courant)[std::stoul(membre)];
        }
        if (!suivant)
            return Reference{f - debut, std::unexpected("référence introuvable : " +
                                                        std::string(texte.substr(debut, f - debut)))};
        courant = suivant;
        fin = f;
    }
    return Reference{fin - debut, *courant};
}

} // namespace

LigneNommee separer_nom(std::string_view ligne)
{
    while (!ligne.empty() && (ligne.back() == ' ' || ligne.back() == '\t' || ligne.back() == '\r'))
        ligne.remove_suffix(1);
    std::size_t debut = ligne.size();
    while (debut > 0 && caractere_de_nom(ligne[debut - 1]))
        --debut;
    const std::string_view avant = ligne.substr(0, debut);
    if (debut == ligne.size() || !avant.ends_with(" -> "))
        return {std::string(ligne), {}};
    return {std::string(avant.substr(0, avant.size() - 4)), std::string(ligne.substr(debut))};
}

std::expected<std::string, std::string> remplacer_dans_texte(std::string_view texte, const Nommees& nommees)
{
    std::string r;
    for (std::size_t i = 0; i < texte.size();) {
        if (texte[i] == '$') {
            if (auto ref = lire_reference(texte, i, nommees)) {
                if (!ref->valeur)
                    return std::unexpected(ref->valeur.error());
                r += ref->valeur->is_string() ? ref->valeur->get<std::string>() : ref->valeur->dump();
                i += ref->longueur;
                continue;
            }
        }
        r += texte[i++];
    }
    return r;
}

std::expected<nlohmann::json, std::string> remplacer_dans_json(const nlohmann::json& valeur, const Nommees& nommees)
{
    if (valeur.is_string()) {
        const auto& texte = valeur.get_ref<const std::string&>();
        if (texte.starts_with('$'))
            if (auto ref = lire_reference(texte, 0, nommees); ref && ref->longueur == texte.size())
                return ref->valeur;
        auto r = remplacer_dans_texte(texte, nommees);
        if (!r)
            return std::unexpected(r.error());
        return nlohmann::json(std::move(*r));
    }
    if (!valeur.is_structured())
        return valeur;
    nlohmann::json r = valeur.is_object() ? nlohmann::json::object() : nlohmann::json::array();
    for (auto it = valeur.begin(); it != valeur.end(); ++it) {
        auto v = remplacer_dans_json(*it, nommees);
        if (!v)
            return v;
        if (valeur.is_object())
            r[it.key()] = std::move(*v);
        else
            r.push_back(std::move(*v));
    }
    return r;
}

} // namespace zizuze::cadre::sans_tete
