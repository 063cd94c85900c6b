#include "musique/magasin/index_json.hpp"

#include <cmath>
#include <limits>

#include "coquille/texte.hpp"
#include "musique/magasin/empreinte.hpp"

namespace zizuze::musique {

using nlohmann::json;

namespace {

constexpr std::size_t CHAPITRES_LUS_MAX = 1000;

json flottant(const std::optional<float>& f)
{
    if (!f || !std::isfinite(*f))
        return nullptr;
    return static_cast<double>(*f);
}

std::string texte_chemin(const std::filesystem::path& p)
{
    return coquille::texte_de_nom(p.native());
}

std::string lire_texte(const json& o, const char* cle)
{
    auto it = o.find(cle);
    return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::uint64_t lire_u64(const json& o, const char* cle)
{
    auto it = o.find(cle);
    if (it == o.end())
        return 0;
    if (it->is_number_unsigned())
        return it->get<std::uint64_t>();
    if (it->is_number_integer()) {
        auto n = it->get<std::int64_t>();
        return n >= 0 ? static_cast<std::uint64_t>(n) : 0;
    }
    return 0;
}

std::uint32_t lire_u32(const json& o, const char* cle)
{
    return static_cast<std::uint32_t>(lire_u64(o, cle) & 0xffffffffULL);
}

std::optional<float> lire_flottant(const json& o, const char* cle)
{
    auto it = o.find(cle);
    if (it == o.end() || !it->is_number())
        return std::nullopt;
    double d = it->get<double>();
    if (!std::isfinite(d) || std::fabs(d) > static_cast<double>(std::numeric_limits<float>::max()))
        return std::nullopt;
    return static_cast<float>(d);
}

} // namespace

json morceau_vers_json(const MorceauMusique& m)
{
    json chapitres = json::array();
    for (const auto& c : m.chapitres)
        chapitres.push_back(json{{"debutMs", c.debutMs}, {"titre", c.titre}});
    return json{
        {"album", m.album},
        {"annee", m.annee},
        {"artiste", m.artiste},
        {"artisteAlbum", m.artisteAlbum},
        {"bits", m.bits},
        {"canaux", m.canaux},
        {"chapitres", std::move(chapitres)},
        {"chemin", texte_chemin(m.chemin)},
        {"creteAlbum", flottant(m.creteAlbum)},
        {"cretePiste", flottant(m.cretePiste)},
        {"debitKbps", m.debitKbps},
        {"disque", m.disque},
        {"dureeMs", m.dureeMs},
        {"format", m.format},
        {"frequence", m.frequence},
        {"gainAlbum", flottant(m.gainAlbum)},
        {"gainMesure", flottant(m.gainMesure)},
        {"gainPiste", flottant(m.gainPiste)},
        {"genre", m.genre},
        {"id", m.id},
        {"modif", m.modif},
        {"parolesIntegrees", m.parolesIntegrees},
        {"piste", m.piste},
        {"pistes", m.pistes},
        {"pochette", m.pochette ? json(*m.pochette) : json(nullptr)},
        {"taille", m.taille},
        {"titre", m.titre},
    };
}

std::optional<MorceauMusique> morceau_depuis_json(const json& v)
{
    if (!v.is_object())
        return std::nullopt;
    auto it = v.find("chemin");
    if (it == v.end() || !it->is_string())
        return std::nullopt;
    MorceauMusique m;
    m.chemin = coquille::nom_de_texte(it->get<std::string>());
    m.id = musique_id_chemin(m.chemin);
    m.taille = lire_u64(v, "taille");
    m.modif = lire_u64(v, "modif");
    m.dureeMs = lire_u64(v, "dureeMs");
    m.format = lire_texte(v, "format");
    m.titre = lire_texte(v, "titre");
    m.artiste = lire_texte(v, "artiste");
    m.album = lire_texte(v, "album");
    m.artisteAlbum = lire_texte(v, "artisteAlbum");
    m.genre = lire_texte(v, "genre");
    m.piste = lire_u32(v, "piste");
    m.pistes = lire_u32(v, "pistes");
    m.disque = lire_u32(v, "disque");
    m.annee = lire_u32(v, "annee");
    m.debitKbps = lire_u32(v, "debitKbps");
    m.frequence = lire_u32(v, "frequence");
    m.canaux = lire_u32(v, "canaux");
    m.bits = lire_u32(v, "bits");
    m.gainPiste = lire_flottant(v, "gainPiste");
    m.gainAlbum = lire_flottant(v, "gainAlbum");
    m.cretePiste = lire_flottant(v, "cretePiste");
    m.creteAlbum = lire_flottant(v, "creteAlbum");
    m.gainMesure = lire_flottant(v, "gainMesure");
    if (auto p = v.find("pochette"); p != v.end() && p->is_string() && id_morceau_valide(p->get_ref<const std::string&>()))
        m.pochette = p->get<std::string>();
    if (auto p = v.find("parolesIntegrees"); p != v.end() && p->is_boolean())
        m.parolesIntegrees = p->get<bool>();
    if (auto c = v.find("chapitres"); c != v.end() && c->is_array()) {
        std::size_t vus = 0;
        for (const auto& e : *c) {
            if (vus++ == CHAPITRES_LUS_MAX)
                break;
            if (!e.is_object())
                continue;
            auto d = e.find("debutMs");
            if (d == e.end() || !(d->is_number_unsigned() || (d->is_number_integer() && d->get<std::int64_t>() >= 0)))
                continue;
            m.chapitres.push_back(ChapitreMusique{d->get<std::uint64_t>(), lire_texte(e, "titre")});
        }
    }
    return m;
}

IndexMusique index_depuis_json(const json& v)
{
    IndexMusique index;
    if (!v.is_object())
        return index;
    if (auto d = v.find("dossiers"); d != v.end() && d->is_array())
        for (const auto& e : *d)
            if (e.is_string())
                index.dossiers.emplace_back(coquille::nom_de_texte(e.get<std::string>()));
    for (auto [cle, liste] : {std::pair{"titres", &index.titres}, std::pair{"ouverts", &index.ouverts}}) {
        auto t = v.find(cle);
        if (t == v.end() || !t->is_array())
            continue;
        for (const auto& e : *t)
            if (auto m = morceau_depuis_json(e))
                liste->push_back(std::move(*m));
    }
    return index;
}

json index_vers_json(const IndexMusique& index)
{
    json dossiers = json::array();
    for (const auto& d : index.dossiers)
        dossiers.push_back(texte_chemin(d));
    json titres = json::array(), ouverts = json::array();
    for (const auto& m : index.titres)
        titres.push_back(morceau_vers_json(m));
    for (const auto& m : index.ouverts)
        ouverts.push_back(morceau_vers_json(m));
    return json{{"dossiers", std::move(dossiers)},
                {"ouverts", std::move(ouverts)},
                {"titres", std::move(titres)},
                {"version", 1}};
}

std::string index_vers_texte(const IndexMusique& index)
{
    return index_vers_json(index).dump(-1, ' ', false, json::error_handler_t::replace);
}

} // namespace zizuze::musique
