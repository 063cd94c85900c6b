#include "mediatheque/reglages/sagas_edition.hpp"

#include "coquille/systeme.hpp"
#include "coquille/texte.hpp"
#include "mediatheque/enregistrements/chargement.hpp"
#include "mediatheque/mod/operations.hpp"
#include "mediatheque/mod/reconstruction.hpp"
#include "mediatheque/mod/vues.hpp"
#include "mediatheque/sagas/sagas_cles.hpp"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>

namespace zizuze::mediatheque {

using Json = nlohmann::json;

namespace {

// The same for every saga and every run: the keys of user sagas depend only on name and time.
constexpr std::array<std::uint8_t, 4> CLE_SAGAS_UTILISATEUR{0x7a, 0x73, 0x67, 0x61};

bool id_film(std::string_view t)
{
    return t.size() == 32 && std::all_of(t.begin(), t.end(), [](char c) {
               return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
           });
}

// A text member, trimmed; empty when absent or of another type.
std::string texte_de(const Json& corps, const char* cle)
{
    if (!corps.is_object())
        return {};
    auto it = corps.find(cle);
    if (it == corps.end() || !it->is_string())
        return {};
    return std::string(coquille::rogner(it->get_ref<const std::string&>()));
}

std::vector<std::string> ids_ordre(const Json& corps)
{
    std::vector<std::string> ids;
    if (!corps.is_object())
        return ids;
    auto it = corps.find("medias");
    if (it == corps.end() || !it->is_array())
        return ids;
    for (const Json& e : *it) {
        if (ids.size() >= ORDRE_SAGA_MAX)
            break;
        if (!e.is_string())
            continue;
        const auto t = coquille::rogner(e.get_ref<const std::string&>());
        if (id_film(t))
            ids.emplace_back(t);
    }
    return ids;
}

} // namespace

std::string saga_cle_utilisateur(std::string_view nom, std::uint64_t maintenant)
{
    std::array<std::uint8_t, 8> instant{};
    for (std::size_t i = 0; i < instant.size(); ++i)
        instant[i] = static_cast<std::uint8_t>(maintenant >> (8 * i));
    const auto mac = coquille::empreinte_hmac(CLE_SAGAS_UTILISATEUR, {coquille::VueOctets(nom), instant});
    return "m:" + coquille::en_hexa(std::span<const std::uint8_t>(mac.data(), 8));
}

std::expected<void, std::string> saga_modifier(ReglageSagas& s, const Json& corps, std::uint64_t maintenant)
{
    const std::string cle = texte_de(corps, "cle");
    const std::string action = texte_de(corps, "action");
    const bool cle_valide = saga_cle_valide(cle);
    const auto saga_invalide = [] { return std::unexpected(std::string("saga invalide")); };
    const auto film_invalide = [] { return std::unexpected(std::string("film invalide")); };

    if (action == "ordre") {
        if (!cle_valide)
            return saga_invalide();
        auto ids = ids_ordre(corps);
        if (ids.empty())
            s.ordres.erase(cle);
        else
            s.ordres.insert_or_assign(cle, std::move(ids));
    } else if (action == "renommer") {
        if (!cle_valide)
            return saga_invalide();
        std::string nom = coquille::texte_propre(texte_de(corps, "nom"), NOM_SAGA_MAX);
        if (nom.empty())
            s.noms.erase(cle);
        else
            s.noms.insert_or_assign(cle, std::move(nom));
    } else if (action == "separer" || action == "reintegrer") {
        const std::string media = texte_de(corps, "media");
        if (!id_film(media))
            return film_invalide();
        s.rattaches.erase(media);
        if (action == "separer")
            s.separes.insert(media);
        else
            s.separes.erase(media);
    } else if (action == "rattacher") {
        const std::string media = texte_de(corps, "media");
        if (!id_film(media))
            return film_invalide();
        std::string cible = cle;
        if (cle.empty()) {
            std::string nom = coquille::texte_propre(nom_json_lire(corps), NOM_SAGA_MAX);
            if (nom.empty())
                return std::unexpected(std::string("nom de saga vide"));
            cible = saga_cle_utilisateur(nom, maintenant);
            s.noms.insert_or_assign(cible, std::move(nom));
        } else if (!cle_valide) {
            return saga_invalide();
        }
        s.separes.erase(media);
        s.rattaches.insert_or_assign(media, std::move(cible));
    } else if (action == "fusionner") {
        const std::string dans = texte_de(corps, "dans");
        if (!cle_valide || !saga_cle_valide(dans) || cle == dans)
            return saga_invalide();
        s.fusions.insert_or_assign(cle, dans);
    } else if (action == "defusionner") {
        s.fusions.erase(cle);
    } else if (action == "regrouper") {
        if (!cle_valide)
            return saga_invalide();
        if (corps.is_object() && corps.value("oui", Json()) == Json(true))
            s.non_groupees.erase(cle);
        else
            s.non_groupees.insert(cle);
    } else {
        return std::unexpected(std::string("action inconnue"));
    }
    while (s.rattaches.size() > RATTACHES_MAX)
        s.rattaches.erase(s.rattaches.begin());
    return {};
}

std::expected<Json, std::string> regler_saga(ContexteMediatheque& contexte, const Json& corps, const std::string& nom_pc)
{
    auto r = reglage_changer(contexte, nom_pc, [&](Reglage& reglage) -> std::expected<void, std::string> {
        // Applied to a copy: a refused action leaves the settings as they were.
        ReglageSagas sagas = reglage.sagas;
        if (auto m = saga_modifier(sagas, corps, coquille::maintenant_ms()); !m)
            return std::unexpected(m.error());
        reglage.sagas = std::move(sagas);
        return {};
    });
    if (!r)
        return std::unexpected(r.error());
    return sagas_json(contexte);
}

} // namespace zizuze::mediatheque
