#include "musique/collections/fiches.hpp"

#include <algorithm>
#include <cstdio>
#include <sys/stat.h>

#include <fmt/format.h>

#include "coquille/erreurs.hpp"
#include "coquille/reponses.hpp"
#include "coquille/texte.hpp"
#include "coquille/valeurs_json.hpp"
#include "musique/magasin/empreinte.hpp"

namespace zizuze::musique {

namespace fs = std::filesystem;
using coquille::champ_entier_positif;
using nlohmann::json;

namespace {

bool hexa(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

int valeur_hexa(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return c - 'A' + 10;
}

// "%XY" as a byte; a "+" followed by one digit is read the same way, as the number reader does.
std::optional<std::uint8_t> octet_pourcent(char a, char b)
{
    if (a == '+' && hexa(b))
        return static_cast<std::uint8_t>(valeur_hexa(b));
    if (hexa(a) && hexa(b))
        return static_cast<std::uint8_t>(valeur_hexa(a) * 16 + valeur_hexa(b));
    return std::nullopt;
}

bool fichier_existe(const fs::path& p)
{
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

} // namespace

std::string texte_etiquette_propre(std::string_view texte)
{
    std::string propre;
    std::size_t gardes = 0;
    std::string_view t = texte;
    std::string valide;
    if (!coquille::utf8_valide(t)) {
        valide = coquille::texte_depuis_octets(t);
        t = valide;
    }
    for (std::size_t i = 0; i < t.size() && gardes < 300;) {
        auto o = static_cast<unsigned char>(t[i]);
        std::size_t lg = o < 0x80 ? 1 : o < 0xE0 ? 2 : o < 0xF0 ? 3 : 4;
        char32_t cp = o;
        if (lg == 2)
            cp = ((o & 0x1F) << 6) | (static_cast<unsigned char>(t[i + 1]) & 0x3F);
        bool controle = cp < 32 || (cp >= 127 && cp <= 159);
        if (!controle) {
            propre.append(t.substr(i, lg));
            ++gardes;
        }
        i += lg;
    }
    return std::string(coquille::rogner(propre));
}

std::optional<json> fiche_suivante(fs::directory_iterator& it)
{
    std::error_code ec;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            return std::nullopt;
        fs::path p = it->path();
        std::string tige = p.stem().native();
        if (p.extension() != ".json" || !id_morceau_valide(tige))
            continue;
        struct stat st{};
        if (::stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || static_cast<std::uint64_t>(st.st_size) > FICHE_MAX)
            continue;
        std::vector<std::uint8_t> octets(static_cast<std::size_t>(st.st_size));
        auto n = coquille::lire_a_position(p, 0, octets);
        if (!n)
            continue;
        octets.resize(*n);
        json v;
        try {
            v = json::parse(octets.begin(), octets.end(),
                            [](int profondeur, json::parse_event_t, json&) { return profondeur <= 128; });
        } catch (const json::exception& e) {
            std::fprintf(stderr, "musique : fiche illisible (%s) : %s\n", p.c_str(), e.what());
            continue;
        }
        if (!v.is_object())
            continue;
        it.increment(ec);
        return v;
    }
    return std::nullopt;
}

std::vector<json> lister_fiches(const fs::path& dossier)
{
    std::vector<json> fiches;
    std::error_code ec;
    fs::directory_iterator it(dossier, ec);
    if (ec)
        return fiches;
    while (auto f = fiche_suivante(it))
        fiches.push_back(std::move(*f));
    std::stable_sort(fiches.begin(), fiches.end(), [](const json& a, const json& b) {
        return champ_entier_positif(a, "date") > champ_entier_positif(b, "date");
    });
    return fiches;
}

json vue_chant(std::string_view cle, std::string_view description, std::uint64_t date_ms)
{
    std::string decode;
    for (std::size_t i = 0; i < description.size(); ++i) {
        if (description[i] == '%' && description.size() - i > 2) {
            if (auto o = octet_pourcent(description[i + 1], description[i + 2])) {
                decode.push_back(static_cast<char>(*o));
                i += 2;
                continue;
            }
        }
        decode.push_back(description[i]);
    }
    json d = json::parse(coquille::texte_depuis_octets(decode), nullptr, false);
    if (d.is_discarded())
        d = json::object();
    std::string id;
    if (auto i = champ_texte_json(d, "id"); i && id_morceau_valide(*i))
        id = *i;
    const std::uint64_t duree = std::min(champ_entier_positif(d, "dureeMs"), DUREE_CHANT_MAX);
    return json{{"cle", std::string(cle)},
                {"id", id},
                {"titre", champ_texte_fiche(d, "titre")},
                {"artiste", champ_texte_fiche(d, "artiste")},
                {"dureeMs", duree},
                {"date", date_ms}};
}

std::optional<json> vue_karaoke(const fs::path& dossier, const json& fiche)
{
    auto id = champ_texte_json(fiche, "id");
    if (!id || !id_morceau_valide(*id))
        return std::nullopt;
    bool compresse;
    if (fichier_existe(dossier / fmt::format("{}.acc.webm", *id)) &&
        fichier_existe(dossier / fmt::format("{}.voix.webm", *id)))
        compresse = true;
    else if (fichier_existe(dossier / fmt::format("{}.wav", *id)))
        compresse = false;
    else
        return std::nullopt;
    auto studio = fiche.find("studio");
    std::error_code ec;
    return json{{"album", champ_texte_fiche(fiche, "album")},
                {"artiste", champ_texte_fiche(fiche, "artiste")},
                {"compresse", compresse},
                {"date", champ_entier_positif(fiche, "date")},
                {"id", *id},
                {"paroles", fs::exists(dossier / fmt::format("{}.lrc", *id), ec)},
                {"studio", studio != fiche.end() && studio->is_boolean() && studio->get<bool>()},
                {"taille", taille_fichiers_id(dossier, *id)},
                {"titre", champ_texte_fiche(fiche, "titre")}};
}

bool nom_commence_par_id(const fs::path& chemin, std::string_view id)
{
    std::string nom = chemin.filename().native();
    return coquille::utf8_valide(nom) && nom.size() > id.size() && nom.starts_with(id) && nom[id.size()] == '.';
}

std::uint64_t taille_fichiers_id(const fs::path& dossier, std::string_view id)
{
    std::uint64_t total = 0;
    std::error_code ec;
    fs::directory_iterator it(dossier, ec);
    if (ec)
        return 0;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        if (!nom_commence_par_id(it->path(), id))
            continue;
        struct stat st{};
        if (::lstat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode))
            total += static_cast<std::uint64_t>(st.st_size);
    }
    return total;
}

std::string champ_texte_fiche(const json& valeur, std::string_view cle)
{
    return texte_etiquette_propre(champ_texte_json(valeur, cle).value_or(""));
}

std::optional<std::string> champ_texte_json(const json& valeur, std::string_view cle)
{
    if (!valeur.is_object())
        return std::nullopt;
    auto it = valeur.find(std::string(cle));
    if (it == valeur.end() || !it->is_string())
        return std::nullopt;
    return it->get<std::string>();
}

std::expected<void, std::string> supprimer_fichiers_id(const fs::path& dossier, std::string_view id)
{
    std::error_code ec;
    fs::directory_iterator it(dossier, ec);
    if (ec)
        return {};
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        fs::path p = it->path();
        if (!fichier_existe(p) || !nom_commence_par_id(p, id))
            continue;
        std::error_code e;
        if (!fs::remove(p, e) && e)
            return std::unexpected(fmt::format("{} : {}", p.string(), coquille::texte_erreur(e)));
    }
    return {};
}

} // namespace zizuze::musique
