#include "mon_pc/stockage/config.hpp"

#include <set>

#include <nlohmann/json.hpp>

#include "coquille/texte.hpp"
#include "mon_pc/stockage/json_strict.hpp"

namespace zizuze::mon_pc {

namespace {

using json = nlohmann::json;
using ojson = nlohmann::ordered_json;
using Erreur = std::unexpected<std::string>;

// The members of one record, by name, whether it came as an object or as an array of its
// values in declared order.
class Membres {
public:
    static std::expected<Membres, std::string> de(const json& v, std::initializer_list<std::string_view> noms,
                                                  std::string_view quoi)
    {
        Membres m;
        if (v.is_object()) {
            for (auto nom : noms)
                if (auto it = v.find(std::string(nom)); it != v.end())
                    m.valeurs_.emplace_back(nom, &*it);
            return m;
        }
        if (v.is_array()) {
            if (v.size() > noms.size())
                return Erreur(std::string(quoi) + " : trop de valeurs");
            auto nom = noms.begin();
            for (const auto& e : v)
                m.valeurs_.emplace_back(*nom++, &e);
            return m;
        }
        return Erreur(std::string(quoi) + " : objet attendu");
    }
    const json* operator[](std::string_view nom) const
    {
        for (const auto& [n, v] : valeurs_)
            if (n == nom)
                return v;
        return nullptr;
    }

private:
    std::vector<std::pair<std::string_view, const json*>> valeurs_;
};

std::expected<bool, std::string> booleen(const Membres& m, std::string_view cle, bool defaut)
{
    const json* v = m[cle];
    if (!v)
        return defaut;
    if (!v->is_boolean())
        return Erreur(std::string(cle) + " : booléen attendu");
    return v->get<bool>();
}

std::expected<std::uint64_t, std::string> entier(const Membres& m, std::string_view cle,
                                                 std::optional<std::uint64_t> defaut)
{
    const json* v = m[cle];
    if (!v) {
        if (defaut)
            return *defaut;
        return Erreur(std::string(cle) + " : clé requise");
    }
    if (!v->is_number_unsigned())
        return Erreur(std::string(cle) + " : entier positif attendu");
    return v->get<std::uint64_t>();
}

std::expected<std::string, std::string> texte(const Membres& m, std::string_view cle)
{
    const json* v = m[cle];
    if (!v)
        return Erreur(std::string(cle) + " : clé requise");
    if (!v->is_string())
        return Erreur(std::string(cle) + " : texte attendu");
    return v->get<std::string>();
}

#define ZZ_PRENDRE(var, expr)                    \
    auto var = (expr);                           \
    if (!var)                                    \
        return Erreur(std::move(var.error()));

std::expected<SauvegardeTel, std::string> lire_sauvegarde(const json& v)
{
    ZZ_PRENDRE(m, Membres::de(v, {"racine", "par_mois", "nombre", "octets", "derniere", "active"}, "sauvegarde"));
    SauvegardeTel s;
    if (const json* r = (*m)["racine"]; r && !r->is_null()) {
        if (!r->is_string())
            return Erreur("racine : texte ou null attendu");
        s.racine = r->get<std::string>();
    }
    ZZ_PRENDRE(par_mois, booleen(*m, "par_mois", true));
    ZZ_PRENDRE(nombre, entier(*m, "nombre", 0));
    ZZ_PRENDRE(octets, entier(*m, "octets", 0));
    ZZ_PRENDRE(derniere, entier(*m, "derniere", 0));
    ZZ_PRENDRE(active, booleen(*m, "active", false));
    s.par_mois = *par_mois;
    s.nombre = *nombre;
    s.octets = *octets;
    s.derniere = *derniere;
    s.active = *active;
    return s;
}

std::expected<Dossier, std::string> lire_dossier(const json& v)
{
    ZZ_PRENDRE(m, Membres::de(v, {"id", "nom", "chemin", "droit", "recus"}, "dossier"));
    ZZ_PRENDRE(id, texte(*m, "id"));
    ZZ_PRENDRE(nom, texte(*m, "nom"));
    ZZ_PRENDRE(chemin, texte(*m, "chemin"));
    ZZ_PRENDRE(droit_texte, texte(*m, "droit"));
    auto droit = droit_depuis_texte(*droit_texte);
    if (!droit)
        return Erreur("droit inconnu : " + *droit_texte);
    ZZ_PRENDRE(recus, booleen(*m, "recus", false));
    return Dossier{std::move(*id), std::move(*nom), std::filesystem::path(std::move(*chemin)), *droit, *recus};
}

std::expected<Telephone, std::string> lire_telephone(const json& v)
{
    ZZ_PRENDRE(m, Membres::de(v, {"id", "nom", "empreinte_fichiers", "empreinte_sauvegarde", "cree", "vu", "sauvegarde"},
                              "téléphone"));
    Telephone t;
    ZZ_PRENDRE(id, texte(*m, "id"));
    ZZ_PRENDRE(nom, texte(*m, "nom"));
    ZZ_PRENDRE(ef, texte(*m, "empreinte_fichiers"));
    ZZ_PRENDRE(es, texte(*m, "empreinte_sauvegarde"));
    ZZ_PRENDRE(cree, entier(*m, "cree", std::nullopt));
    ZZ_PRENDRE(vu, entier(*m, "vu", 0));
    t.id = std::move(*id);
    t.nom = std::move(*nom);
    t.empreinte_fichiers = std::move(*ef);
    t.empreinte_sauvegarde = std::move(*es);
    t.cree = *cree;
    t.vu = *vu;
    if (const json* s = (*m)["sauvegarde"]) {
        ZZ_PRENDRE(sauvegarde, lire_sauvegarde(*s));
        t.sauvegarde = std::move(*sauvegarde);
    }
    return t;
}

template <class T, class F>
std::expected<std::vector<T>, std::string> liste(const Membres& m, std::string_view cle, F lire)
{
    std::vector<T> r;
    const json* v = m[cle];
    if (!v)
        return r;
    if (!v->is_array())
        return Erreur(std::string(cle) + " : tableau attendu");
    for (const auto& e : *v) {
        ZZ_PRENDRE(x, lire(e));
        r.push_back(std::move(*x));
    }
    return r;
}

} // namespace

std::string_view texte_droit(DroitDossier d)
{
    switch (d) {
    case DroitDossier::voir_telecharger: return "voir_telecharger";
    case DroitDossier::voir: return "voir";
    case DroitDossier::recevoir: return "recevoir";
    }
    return "voir";
}

std::optional<DroitDossier> droit_depuis_texte(std::string_view t)
{
    if (t == "voir_telecharger")
        return DroitDossier::voir_telecharger;
    if (t == "voir")
        return DroitDossier::voir;
    if (t == "recevoir")
        return DroitDossier::recevoir;
    return std::nullopt;
}

std::expected<Config, std::string> lire_config(std::string_view brut)
{
    auto lu = lire_json_strict(brut);
    if (!lu)
        return Erreur("JSON invalide ou clé en double");
    const json& j = *lu;
    ZZ_PRENDRE(m, Membres::de(j, {"actif", "dossiers", "telephones", "veille"}, "réglages"));
    Config c;
    ZZ_PRENDRE(actif, booleen(*m, "actif", false));
    ZZ_PRENDRE(dossiers, liste<Dossier>(*m, "dossiers", lire_dossier));
    ZZ_PRENDRE(telephones, liste<Telephone>(*m, "telephones", lire_telephone));
    ZZ_PRENDRE(veille, booleen(*m, "veille", true));
    c.actif = *actif;
    c.dossiers = std::move(*dossiers);
    c.telephones = std::move(*telephones);
    c.veille = *veille;
    return c;
}

#undef ZZ_PRENDRE

std::expected<std::string, std::string> ecrire_config(const Config& c)
{
    ojson racine = ojson::object();
    racine["actif"] = c.actif;
    racine["dossiers"] = ojson::array();
    for (const auto& d : c.dossiers) {
        if (!coquille::utf8_valide(d.chemin.native()))
            return Erreur("path contains invalid UTF-8 characters");
        ojson o = ojson::object();
        o["id"] = d.id;
        o["nom"] = d.nom;
        o["chemin"] = d.chemin.native();
        o["droit"] = texte_droit(d.droit);
        o["recus"] = d.recus;
        racine["dossiers"].push_back(std::move(o));
    }
    racine["telephones"] = ojson::array();
    for (const auto& t : c.telephones) {
        ojson o = ojson::object();
        o["id"] = t.id;
        o["nom"] = t.nom;
        o["empreinte_fichiers"] = t.empreinte_fichiers;
        o["empreinte_sauvegarde"] = t.empreinte_sauvegarde;
        o["cree"] = t.cree;
        o["vu"] = t.vu;
        ojson s = ojson::object();
        s["racine"] = t.sauvegarde.racine ? ojson(*t.sauvegarde.racine) : ojson(nullptr);
        s["par_mois"] = t.sauvegarde.par_mois;
        s["nombre"] = t.sauvegarde.nombre;
        s["octets"] = t.sauvegarde.octets;
        s["derniere"] = t.sauvegarde.derniere;
        s["active"] = t.sauvegarde.active;
        o["sauvegarde"] = std::move(s);
        racine["telephones"].push_back(std::move(o));
    }
    racine["veille"] = c.veille;
    return racine.dump(2, ' ', false, ojson::error_handler_t::replace);
}

} // namespace zizuze::mon_pc
