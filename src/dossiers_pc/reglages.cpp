#include "dossiers_pc/reglages.hpp"

#include <set>

#include <nlohmann/json.hpp>

#include "coquille/texte.hpp"

namespace zizuze::dossiers_pc {

namespace {

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;
using Erreur = std::unexpected<std::string>;

// The parser keeps the last of two equal keys; the keys an object repeated are left in it
// under this name (no key of the file can start with NUL and still mean anything).
const std::string REPETEES("\0repetees", 9);

bool repetee(const json& o, std::string_view cle)
{
    auto it = o.find(REPETEES);
    if (it == o.end() || !it->is_array())
        return false;
    for (const auto& k : *it)
        if (k.is_string() && k.get_ref<const std::string&>() == cle)
            return true;
    return false;
}

// The member under a known key: none when absent; a repeated known key is a fault.
std::expected<const json*, std::string> membre(const json& o, std::string_view cle, bool requis)
{
    if (repetee(o, cle))
        return Erreur(std::string(cle) + " : clé en double");
    auto it = o.find(std::string(cle));
    if (it == o.end()) {
        if (requis)
            return Erreur(std::string(cle) + " : clé requise");
        return nullptr;
    }
    return &*it;
}

std::expected<bool, std::string> booleen(const json& o, std::string_view cle, std::optional<bool> defaut = {})
{
    auto v = membre(o, cle, !defaut);
    if (!v)
        return Erreur(v.error());
    if (!*v)
        return *defaut;
    if (!(*v)->is_boolean())
        return Erreur(std::string(cle) + " : booléen attendu");
    return (*v)->get<bool>();
}

std::expected<std::uint64_t, std::string> entier(const json& o, std::string_view cle)
{
    auto v = membre(o, cle, true);
    if (!v)
        return Erreur(v.error());
    if (!(*v)->is_number_unsigned())
        return Erreur(std::string(cle) + " : entier positif attendu");
    return (*v)->get<std::uint64_t>();
}

std::expected<std::string, std::string> texte(const json& o, std::string_view cle)
{
    auto v = membre(o, cle, true);
    if (!v)
        return Erreur(v.error());
    if (!(*v)->is_string())
        return Erreur(std::string(cle) + " : texte attendu");
    return (*v)->get<std::string>();
}

// The fault of the first member, in the file's reading order, that could not be read. The
// reads have no effect, so reading the ones after it changes nothing.
template <class... V>
std::optional<std::string> premiere_erreur(const std::expected<V, std::string>&... lus)
{
    std::optional<std::string> erreur;
    ((!erreur && !lus ? (void)(erreur = lus.error()) : (void)0), ...);
    return erreur;
}

std::expected<DossierPc, std::string> lire_dossier(const json& v)
{
    if (!v.is_object())
        return Erreur("dossier : objet attendu");
    auto id = texte(v, "id");
    auto chemin = texte(v, "chemin");
    auto nom = texte(v, "nom");
    auto connu = membre(v, "connu", false);
    auto actif = booleen(v, "actif");
    if (auto e = premiere_erreur(id, chemin, nom, connu, actif))
        return Erreur(std::move(*e));
    DossierPc d{std::move(*id), std::filesystem::path(std::move(*chemin)), std::move(*nom), std::nullopt, *actif};
    if (*connu && !(*connu)->is_null()) {
        if (!(*connu)->is_string())
            return Erreur("connu : texte ou null attendu");
        d.connu = (*connu)->get<std::string>();
    }
    return d;
}

std::expected<Copie, std::string> lire_copie(const json& v)
{
    if (!v.is_object())
        return Erreur("copie : objet attendu");
    auto cloud = texte(v, "cloud");
    auto taille = entier(v, "taille");
    auto modifie = entier(v, "modifie");
    auto le = entier(v, "le");
    auto masque = booleen(v, "masque", false);
    if (auto e = premiere_erreur(cloud, taille, modifie, le, masque))
        return Erreur(std::move(*e));
    return Copie{std::move(*cloud), *taille, *modifie, *le, *masque};
}

} // namespace

std::expected<Reglages, std::string> lire_reglages(std::string_view brut)
{
    std::vector<std::pair<std::set<std::string>, json>> pile;
    json::parser_callback_t rappel = [&](int, json::parse_event_t ev, json& v) {
        if (ev == json::parse_event_t::object_start) {
            pile.emplace_back(std::set<std::string>{}, json::array());
        } else if (ev == json::parse_event_t::key && !pile.empty() && v.is_string()) {
            if (!pile.back().first.insert(v.get<std::string>()).second)
                pile.back().second.push_back(v);
        } else if (ev == json::parse_event_t::object_end && !pile.empty()) {
            if (!pile.back().second.empty() && v.is_object())
                v[REPETEES] = std::move(pile.back().second);
            pile.pop_back();
        }
        return true;
    };
    json j = json::parse(brut.begin(), brut.end(), rappel, false);
    if (j.is_discarded())
        return Erreur("JSON invalide");
    if (!j.is_object())
        return Erreur("réglages : objet attendu");
    Reglages r;
    auto initialise = booleen(j, "initialise");
    auto sous_dossiers = booleen(j, "sous_dossiers");
    auto dossiers = membre(j, "dossiers", true);
    auto copies = membre(j, "copies", true);
    if (auto e = premiere_erreur(initialise, sous_dossiers, dossiers, copies))
        return Erreur(std::move(*e));
    r.initialise = *initialise;
    r.sous_dossiers = *sous_dossiers;
    if (!(*dossiers)->is_array())
        return Erreur("dossiers : tableau attendu");
    for (const auto& e : **dossiers) {
        auto d = lire_dossier(e);
        if (!d)
            return Erreur(std::move(d.error()));
        r.dossiers.push_back(std::move(*d));
    }
    if (!(*copies)->is_object())
        return Erreur("copies : objet attendu");
    for (const auto& [cle, valeur] : (*copies)->items()) {
        if (cle == REPETEES)
            return Erreur("copies : clé en double");
        auto c = lire_copie(valeur);
        if (!c)
            return Erreur(std::move(c.error()));
        r.copies.insert_or_assign(cle, std::move(*c));
    }
    return r;
}

std::expected<std::string, std::string> ecrire_reglages(const Reglages& r)
{
    ojson racine = ojson::object();
    racine["initialise"] = r.initialise;
    racine["sous_dossiers"] = r.sous_dossiers;
    racine["dossiers"] = ojson::array();
    for (const auto& d : r.dossiers) {
        if (!coquille::utf8_valide(d.chemin.native()))
            return Erreur("path contains invalid UTF-8 characters");
        ojson o = ojson::object();
        o["id"] = d.id;
        o["chemin"] = d.chemin.native();
        o["nom"] = d.nom;
        o["connu"] = d.connu ? ojson(*d.connu) : ojson(nullptr);
        o["actif"] = d.actif;
        racine["dossiers"].push_back(std::move(o));
    }
    racine["copies"] = ojson::object();
    for (const auto& [cle, c] : r.copies) {
        ojson o = ojson::object();
        o["cloud"] = c.cloud;
        o["taille"] = c.taille;
        o["modifie"] = c.modifie;
        o["le"] = c.le;
        o["masque"] = c.masque;
        racine["copies"][cle] = std::move(o);
    }
    return racine.dump(2, ' ', false, ojson::error_handler_t::replace);
}

} // namespace zizuze::dossiers_pc
