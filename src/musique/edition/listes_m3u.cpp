#include "musique/edition/listes_m3u.hpp"

#include <algorithm>
#include <fstream>
#include <sys/stat.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "coquille/erreurs.hpp"
#include "coquille/systeme.hpp"
#include "coquille/texte.hpp"
#include "musique/bibliotheque/chemins.hpp"
#include "musique/fichiers/lecture_fichier.hpp"
#include "musique/magasin/empreinte.hpp"
#include "musique/magasin/index_fichier.hpp"
#include "musique/magasin/magasin.hpp"
#include "plateforme/ascii.hpp"

namespace zizuze::musique {

namespace fs = std::filesystem;

namespace {

bool a_controle(std::string_view s)
{
    return std::ranges::any_of(s, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

std::string sans_retours(std::string_view s)
{
    std::string r(s);
    std::ranges::replace(r, '\r', ' ');
    std::ranges::replace(r, '\n', ' ');
    return r;
}

} // namespace

ListeLue lire_texte_m3u(std::string_view octets, const fs::path& base)
{
    std::string texte = coquille::decoder_cp1252(octets);
    while (texte.starts_with("\xEF\xBB\xBF"))
        texte.erase(0, 3);
    ListeLue r;
    std::string_view reste(texte);
    while (!reste.empty()) {
        auto fin = reste.find('\n');
        auto ligne = plateforme::rogner_ascii(reste.substr(0, fin));
        reste = fin == std::string_view::npos ? std::string_view() : reste.substr(fin + 1);
        if (ligne.starts_with("#PLAYLIST:")) {
            r.nom = std::string(plateforme::rogner_ascii(ligne.substr(10)));
            continue;
        }
        if (ligne.empty() || ligne.starts_with('#'))
            continue;
        std::string entree;
        if (ligne.starts_with("file:///"))
            entree = "/" + plateforme::decoder_pourcent_octets(ligne.substr(8));
        else if (ligne.find("://") != std::string_view::npos)
            continue;
        else
            entree = std::string(ligne);
        // Checked before the entry is ever used as a path.
        if (a_controle(entree)) {
            ++r.refusees;
            continue;
        }
        std::ranges::replace(entree, '\\', '/');
        r.chemins.push_back(entree.starts_with('/') ? fs::path(entree) : base / entree);
    }
    return r;
}

std::expected<nlohmann::json, std::string> lire_liste_m3u(const fs::path& chemin, Musique& etat)
{
    struct stat st{};
    if (::stat(chemin.c_str(), &st) != 0)
        return std::unexpected(coquille::texte_erreur(std::error_code(errno, std::generic_category())));
    if (static_cast<std::uint64_t>(st.st_size) > LISTE_MAX)
        return std::unexpected(std::string("liste trop lourde"));
    std::ifstream f(chemin, std::ios::binary);
    if (!f)
        return std::unexpected(coquille::texte_erreur(std::error_code(errno, std::generic_category())));
    std::string octets((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    if (f.bad())
        return std::unexpected(std::string("lecture de la liste impossible"));
    auto lue = lire_texte_m3u(octets, chemin.parent_path());
    if (lue.refusees)
        fmt::print(stderr, "musique : liste importée, {} entrée(s) refusée(s) : caractères de contrôle\n", lue.refusees);

    auto pochettes = dossier_pochettes();
    if (!pochettes)
        return std::unexpected(pochettes.error());
    CachePochettes cache;
    std::vector<std::string> ids;
    std::size_t manquants = lue.refusees;
    std::size_t n = std::min(lue.chemins.size(), LISTE_ENTREES_MAX);
    for (std::size_t i = 0; i < n; ++i) {
        const auto& p = lue.chemins[i];
        auto id = musique_id_chemin(p);
        auto connu = avec_index(etat, [&](IndexMusique& index) { return index_chemin_par_id(index, id).has_value(); });
        if (!connu)
            return std::unexpected(connu.error());
        if (*connu) {
            ids.push_back(id);
            continue;
        }
        auto m = musique_lire_fichier(p, *pochettes, cache);
        if (!m) {
            fmt::print(stderr, "musique : liste importée, morceau ignoré ({}) : {}\n", coquille::chemin_lisible(p),
                       m.error());
            ++manquants;
            continue;
        }
        ids.push_back(m->id);
        auto a = avec_index(etat, [&](IndexMusique& index) { index_ajouter_ouvert(index, std::move(*m)); });
        if (!a)
            return std::unexpected(a.error());
    }
    if (auto s = enregistrer_index_musique(etat); !s)
        return std::unexpected(s.error());
    std::string nom = lue.nom;
    if (nom.empty())
        nom = coquille::chemin_lisible(chemin.stem());
    return nlohmann::json{{"nom", nom}, {"ids", ids}, {"manquants", manquants}};
}

std::string nom_liste_propre(std::string_view nom)
{
    std::string r;
    std::size_t gardes = 0;
    for (std::size_t i = 0; i < nom.size() && gardes < 100;) {
        auto b = static_cast<unsigned char>(nom[i]);
        std::size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
        n = std::min(n, nom.size() - i);
        auto car = nom.substr(i, n);
        i += n;
        bool controle = b < 0x20 || b == 0x7F || (n == 2 && b == 0xC2 && static_cast<unsigned char>(car[1]) <= 0x9F);
        if (controle || (n == 1 && std::string_view("\\/:*?<>|\"").find(car[0]) != std::string_view::npos))
            continue;
        r.append(car);
        ++gardes;
    }
    auto t = std::string(plateforme::rogner_ascii(r));
    return t.empty() ? "Liste" : t;
}

std::string texte_m3u(std::string_view nom, std::span<const EntreeListe> entrees, const fs::path& base)
{
    std::string r = fmt::format("#EXTM3U\n#PLAYLIST:{}\n", sans_retours(nom));
    for (const auto& e : entrees) {
        std::string chemin;
        if (!base.empty() && dans_dossier(e.chemin, base) && !chemins_egaux(e.chemin, base)) {
            auto rel = e.chemin.lexically_relative(base);
            if (coquille::utf8_valide(rel.native()))
                chemin = rel.generic_string();
        }
        if (chemin.empty())
            chemin = coquille::chemin_lisible(e.chemin);
        r += fmt::format("#EXTINF:{},{}\n{}\n", e.dureeMs / 1000, sans_retours(e.libelle), chemin);
    }
    return r;
}

} // namespace zizuze::musique
