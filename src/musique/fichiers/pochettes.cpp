#include "musique/fichiers/pochettes.hpp"
#include "plateforme/ascii.hpp"
#include "musique/fichiers/octets.hpp"

#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <set>
#include <unistd.h>

#include <fmt/format.h>

#include "coquille/erreurs.hpp"
#include "coquille/texte.hpp"
#include "musique/magasin/empreinte.hpp"
#include "musique/magasin/magasin.hpp"
#include "plateforme/fichier_atomique.hpp"

namespace zizuze::musique {

namespace fs = std::filesystem;

namespace {

bool fichier_regulier(const fs::path& p)
{
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

} // namespace

std::optional<std::string> sorte_image(std::span<const std::uint8_t> o)
{
    if (o.size() < 3)
        return std::nullopt;
    if (o[0] == 0xFF && o[1] == 0xD8 && o[2] == 0xFF)
        return "jpg";
    if (o.size() == 3)
        return std::nullopt;
    if (o[0] == 0x89 && commence(o, 1, "PNG"))
        return "png";
    if (o.size() >= 12 && commence(o, 0, "RIFF") && commence(o, 8, "WEBP"))
        return "webp";
    if (commence(o, 0, "GIF8"))
        return "gif";
    return std::nullopt;
}

std::optional<std::string> ranger_pochette(const fs::path& dossier, std::span<const std::uint8_t> octets)
{
    if (octets.empty() || octets.size() > POCHETTE_MAX)
        return std::nullopt;
    auto ext = sorte_image(octets);
    if (!ext)
        return std::nullopt;
    std::string id = empreinte_fnv_hex(coquille::VueOctets(octets));
    fs::path chemin = dossier / fmt::format("{}.{}", id, *ext);
    if (fichier_regulier(chemin))
        return id;
    std::string erreur;
    if (auto c = creer_dossiers(dossier); !c) {
        erreur = c.error();
    } else {
        // Whole or nothing: a reader never meets half a picture under its final name.
        auto r = plateforme::remplacer_fichier(
            chemin, std::string_view(reinterpret_cast<const char*>(octets.data()), octets.size()));
        if (!r)
            erreur = coquille::texte_erreur_systeme(r.error());
    }
    if (!erreur.empty()) {
        std::fprintf(stderr, "musique : pochette non rangée (%s) : %s\n", chemin.c_str(), erreur.c_str());
        return std::nullopt;
    }
    return id;
}

std::optional<FichierPochette> fichier_pochette(const fs::path& dossier, std::string_view id)
{
    if (!id_morceau_valide(id))
        return std::nullopt;
    for (auto [ext, type] : {std::pair{"jpg", "image/jpeg"}, std::pair{"png", "image/png"},
                             std::pair{"webp", "image/webp"}, std::pair{"gif", "image/gif"}}) {
        fs::path p = dossier / fmt::format("{}.{}", id, ext);
        if (fichier_regulier(p))
            return FichierPochette{p, type};
    }
    return std::nullopt;
}

void retirer_pochettes_inutiles(const fs::path& dossier, const IndexMusique& index)
{
    // Ids are hex digits: an index written by hand in capitals still names its file.
    std::set<std::string> utiles;
    for (auto* liste : {&index.titres, &index.ouverts})
        for (const auto& m : *liste)
            if (m.pochette)
                utiles.insert(plateforme::minuscules_ascii(*m.pochette));
    std::error_code ec;
    fs::directory_iterator it(dossier, ec);
    if (ec)
        return;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            break;
        fs::path p = it->path();
        std::string tige = p.stem().native();
        if (!coquille::utf8_valide(tige) || !id_morceau_valide(tige) ||
            utiles.contains(plateforme::minuscules_ascii(tige)))
            continue;
        std::error_code e;
        if (!fs::remove(p, e) && e)
            std::fprintf(stderr, "musique : pochette inutile non retirée (%s) : %s\n", p.c_str(),
                         coquille::texte_erreur(e).c_str());
    }
}

std::optional<std::pair<int, fs::path>> pochettes_du_dossier(fs::directory_iterator& it)
{
    static constexpr std::string_view NOMS[] = {"cover", "folder", "front", "album", "albumart", "pochette"};
    std::error_code ec;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec)
            return std::nullopt;
        fs::path p = it->path();
        std::string ext = plateforme::minuscules_ascii(p.extension().native());
        if (ext != ".jpg" && ext != ".png" && ext != ".jpeg" && ext != ".webp")
            continue;
        std::string tige = plateforme::minuscules_ascii(p.stem().native());
        for (int rang = 0; rang < 6; ++rang) {
            if (tige != NOMS[rang])
                continue;
            if (!fichier_regulier(p))
                break;
            it.increment(ec);
            return std::pair{rang, p};
        }
    }
    return std::nullopt;
}

} // namespace zizuze::musique
