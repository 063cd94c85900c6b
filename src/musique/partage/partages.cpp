#include "musique/partage/partages.hpp"

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include "coquille/systeme.hpp"
#include "coquille/texte.hpp"
#include "plateforme/ascii.hpp"

namespace zizuze::musique::partage {

using nlohmann::json;

bool PartageMusique::operator==(const PartageMusique& b) const
{
    if (telechargement != b.telechargement || id != b.id || destinataire != b.destinataire || sorte != b.sorte ||
        cible != b.cible || titres != b.titres || dossier.has_value() != b.dossier.has_value())
        return false;
    return !dossier || coquille::memes_composants(*dossier, *b.dossier);
}

std::optional<SortePartage> partage_sorte(std::string_view t)
{
    if (t == "dossier")
        return SortePartage::dossier;
    if (t == "playlist")
        return SortePartage::playlist;
    return std::nullopt;
}

std::string_view texte_sorte(SortePartage s)
{
    return s == SortePartage::dossier ? "dossier" : "playlist";
}

bool forme_id_partage(std::string_view t)
{
    if (t.size() < 8 || t.size() > 64)
        return false;
    for (char c : t)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'))
            return false;
    return true;
}

bool forme_id_titre(std::string_view t)
{
    if (t.size() != 16)
        return false;
    for (char c : t)
        if (plateforme::valeur_hexa(c) < 0)
            return false;
    return true;
}

namespace {

const std::string* texte_de(const json& objet, const char* cle)
{
    auto it = objet.find(cle);
    return it != objet.end() && it->is_string() ? it->get_ptr<const std::string*>() : nullptr;
}

} // namespace

std::optional<PartageMusique> partage_depuis_json(const json& e)
{
    if (!e.is_object())
        return std::nullopt;
    const auto* id = texte_de(e, "id");
    const auto* dest = texte_de(e, "destinataire");
    const auto* cible = texte_de(e, "cible");
    if (!id || !coquille::forme_uuid(*id) || !dest || !coquille::forme_uuid(*dest) || !cible || !forme_id_partage(*cible))
        return std::nullopt;
    const auto* s = texte_de(e, "sorte");
    const auto sorte = s ? partage_sorte(*s) : std::nullopt;
    if (!sorte)
        return std::nullopt;
    PartageMusique p{*id, *dest, *sorte, *cible, std::nullopt, {}, false};
    if (const auto* d = texte_de(e, "dossier"); d && !d->empty())
        p.dossier = std::filesystem::path(coquille::nom_de_texte(*d));
    else if (*sorte == SortePartage::dossier)
        return std::nullopt;
    if (auto it = e.find("titres"); it != e.end() && it->is_array()) {
        for (const auto& t : *it) {
            if (p.titres.size() >= TITRES_PARTAGE_MAX)
                break;
            if (t.is_string() && forme_id_titre(t.get_ref<const std::string&>()))
                p.titres.push_back(t.get<std::string>());
        }
    }
    auto it = e.find("telechargement");
    p.telechargement = it != e.end() && it->is_boolean() && it->get<bool>();
    return p;
}

PartagesMusique partages_depuis_texte(std::string_view texte)
{
    PartagesMusique r;
    const auto v = json::parse(texte, nullptr, false);
    if (v.is_discarded() || !v.is_object())
        return r;
    if (auto it = v.find("partages"); it != v.end() && it->is_array()) {
        for (const auto& e : *it) {
            if (r.partages.size() >= PARTAGES_MAX)
                break;
            if (auto p = partage_depuis_json(e))
                r.partages.push_back(std::move(*p));
        }
    }
    if (const auto* c = texte_de(v, "compte"); c && coquille::forme_uuid(*c))
        r.compte = *c;
    return r;
}

std::string partages_vers_texte(const PartagesMusique& l)
{
    json partages = json::array();
    for (const auto& p : l.partages) {
        json d = p.dossier ? json(coquille::texte_de_nom(p.dossier->native())) : json(nullptr);
        partages.push_back(json{{"cible", p.cible},
                                {"destinataire", p.destinataire},
                                {"dossier", std::move(d)},
                                {"id", p.id},
                                {"sorte", texte_sorte(p.sorte)},
                                {"telechargement", p.telechargement},
                                {"titres", p.titres}});
    }
    json racine{{"compte", l.compte ? json(*l.compte) : json(nullptr)}, {"partages", std::move(partages)}, {"version", 1}};
    return racine.dump(-1, ' ', false, json::error_handler_t::replace);
}

std::expected<void, std::string> partages_fixer_compte(PartagesMusique& l, std::string_view compte)
{
    if (!coquille::forme_uuid(compte))
        return std::unexpected(std::string("compte invalide"));
    auto bas = plateforme::minuscules_ascii(compte);
    // A stored account in upper case is the same account: its shares stay.
    if (l.compte && plateforme::egal_sans_casse_ascii(*l.compte, bas))
        return {};
    l.partages.clear();
    l.compte = std::move(bas);
    return {};
}

void partages_garder(PartagesMusique& l, const std::vector<std::string>& ids)
{
    std::erase_if(l.partages, [&](const PartageMusique& p) {
        for (const auto& id : ids)
            if (plateforme::egal_sans_casse_ascii(p.id, id))
                return false;
        return true;
    });
}

std::expected<void, std::string> partages_ajouter(PartagesMusique& l, PartageMusique p)
{
    for (auto& q : l.partages)
        if (plateforme::egal_sans_casse_ascii(q.id, p.id)) {
            q = std::move(p);
            return {};
        }
    if (l.partages.size() >= PARTAGES_MAX)
        return std::unexpected(fmt::format("{} partages au plus", PARTAGES_MAX));
    l.partages.push_back(std::move(p));
    return {};
}

bool partages_retirer(PartagesMusique& l, std::string_view id)
{
    return std::erase_if(l.partages, [&](const PartageMusique& p) { return plateforme::egal_sans_casse_ascii(p.id, id); }) > 0;
}

} // namespace zizuze::musique::partage
