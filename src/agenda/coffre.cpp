#include "agenda/coffre.hpp"

#include <limits>
#include <set>

#include <nlohmann/json.hpp>

#include "coquille/texte.hpp"
#include "trousseau/secrets.hpp"

namespace zizuze::agenda {

namespace {

using json = nlohmann::json;

const std::string ILLISIBLE = "coffre_illisible";

std::string chaine(const std::string& t)
{
    return json(t).dump(-1, ' ', false, json::error_handler_t::replace);
}

std::string chaine_ou_null(const std::optional<std::string>& t)
{
    return t ? chaine(*t) : "null";
}

std::optional<Compte> compte_depuis(const json& o)
{
    if (!o.is_object())
        return std::nullopt;
    Compte c;
    auto texte = [&](const char* cle, std::string& champ, bool requis) {
        auto it = o.find(cle);
        if (it == o.end())
            return !requis;
        if (!it->is_string())
            return false;
        champ = it->get<std::string>();
        return true;
    };
    auto texte_ou_null = [&](const char* cle, std::optional<std::string>& champ) {
        auto it = o.find(cle);
        if (it == o.end() || it->is_null())
            return true;
        if (!it->is_string())
            return false;
        champ = it->get<std::string>();
        return true;
    };
    if (!texte("utilisateur", c.utilisateur, false) || !texte("id", c.id, true) ||
        !texte("fournisseur", c.fournisseur, true) || !texte("libelle", c.libelle, true) ||
        !texte("acces", c.acces, false) || !texte_ou_null("renouvellement", c.renouvellement) ||
        !texte_ou_null("url_ics", c.url_ics))
        return std::nullopt;
    if (auto it = o.find("expire_a"); it != o.end()) {
        if (it->is_number_unsigned())
            c.expire_a = it->get<std::uint64_t>();
        else if (it->is_number_integer() && it->get<std::int64_t>() >= 0)
            c.expire_a = static_cast<std::uint64_t>(it->get<std::int64_t>());
        else
            return std::nullopt;
    }
    return c;
}

} // namespace

std::string coffre_en_texte(const std::vector<Compte>& comptes)
{
    std::string t = "{\"comptes\":[";
    bool premier = true;
    for (const auto& c : comptes) {
        if (!premier)
            t += ',';
        premier = false;
        t += "{\"utilisateur\":" + chaine(c.utilisateur) + ",\"id\":" + chaine(c.id) +
             ",\"fournisseur\":" + chaine(c.fournisseur) + ",\"libelle\":" + chaine(c.libelle) +
             ",\"acces\":" + chaine(c.acces) + ",\"renouvellement\":" + chaine_ou_null(c.renouvellement) +
             ",\"expire_a\":" + std::to_string(c.expire_a) + ",\"url_ics\":" + chaine_ou_null(c.url_ics) + "}";
    }
    return t + "]}";
}

std::expected<std::vector<Compte>, std::string> coffre_depuis_texte(std::string_view texte)
{
    // A key given twice makes the vault unreadable: the library would keep the last one.
    std::vector<std::set<std::string>> cles;
    bool doublon = false;
    json::parser_callback_t surveiller = [&](int, json::parse_event_t ev, json& v) {
        if (ev == json::parse_event_t::object_start)
            cles.emplace_back();
        else if (ev == json::parse_event_t::object_end && !cles.empty())
            cles.pop_back();
        else if (ev == json::parse_event_t::key && !cles.empty() && !cles.back().insert(v.get<std::string>()).second)
            doublon = true;
        return true;
    };
    json racine = json::parse(texte.begin(), texte.end(), surveiller, false);
    if (racine.is_discarded() || doublon || !racine.is_object())
        return std::unexpected(ILLISIBLE);
    auto it = racine.find("comptes");
    if (it == racine.end() || !it->is_array())
        return std::unexpected(ILLISIBLE);
    std::vector<Compte> comptes;
    for (const auto& o : *it) {
        auto c = compte_depuis(o);
        if (!c)
            return std::unexpected(ILLISIBLE);
        comptes.push_back(std::move(*c));
    }
    return comptes;
}

std::expected<std::vector<Compte>, std::string> agenda_lire_coffre()
{
    auto lu = trousseau::secret_lire(SERVICE_COFFRE, COMPTE_COFFRE);
    if (!lu)
        return std::unexpected(ILLISIBLE);
    if (!*lu)
        return std::vector<Compte>{};
    return coffre_depuis_texte(**lu);
}

std::expected<void, std::string> agenda_ecrire_coffre(const std::vector<Compte>& comptes)
{
    if (!trousseau::secret_ecrire(SERVICE_COFFRE, COMPTE_COFFRE, coffre_en_texte(comptes), "ZIZUZE : agendas"))
        return std::unexpected("coffre_indisponible");
    return {};
}

std::expected<void, std::string> changer_coffre(
    EtatAgenda& etat, const std::function<std::expected<void, std::string>(std::vector<Compte>&)>& changement)
{
    auto garde = etat.coffre.verrouiller();
    if (garde.empoisonne())
        return std::unexpected("coffre_indisponible");
    auto comptes = agenda_lire_coffre();
    if (!comptes)
        return std::unexpected(comptes.error());
    std::erase_if(*comptes, [](const Compte& c) { return c.utilisateur.empty(); });
    if (auto r = changement(*comptes); !r)
        return r;
    return agenda_ecrire_coffre(*comptes);
}

std::expected<void, std::string> ajouter_compte(EtatAgenda& etat, const Compte& compte)
{
    return changer_coffre(etat, [&](std::vector<Compte>& comptes) -> std::expected<void, std::string> {
        std::erase_if(comptes, [&](const Compte& c) { return c.utilisateur == compte.utilisateur && c.id == compte.id; });
        std::size_t n = 0;
        for (const auto& c : comptes)
            n += c.utilisateur == compte.utilisateur;
        if (n >= COMPTES_PAR_UTILISATEUR)
            return std::unexpected("trop_de_comptes");
        comptes.push_back(compte);
        return {};
    });
}

nlohmann::json agenda_vue_compte(const Compte& compte)
{
    return json{{"fournisseur", compte.fournisseur}, {"id", compte.id}, {"libelle", compte.libelle}};
}

std::expected<void, std::string> agenda_verifier_fenetre(std::string_view label)
{
    if (label != "main")
        return std::unexpected("fenetre_interdite");
    return {};
}

std::expected<void, std::string> agenda_verifier_utilisateur(std::string_view utilisateur)
{
    if (!coquille::identifiant_hex_valide(utilisateur))
        return std::unexpected("utilisateur_invalide");
    return {};
}

bool agenda_compte_id_valide(std::string_view id)
{
    if (id.empty() || id.size() > 400)
        return false;
    for (std::size_t i = 0; i < id.size(); ++i) {
        auto b = static_cast<unsigned char>(id[i]);
        if (b < 0x20 || b == 0x7f)
            return false;
        // U+0080 to U+009F are C2 80 to C2 9F in UTF-8.
        if (b == 0xc2 && i + 1 < id.size() && static_cast<unsigned char>(id[i + 1]) <= 0x9f)
            return false;
    }
    return true;
}

} // namespace zizuze::agenda
