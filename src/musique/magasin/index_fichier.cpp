#include "musique/magasin/index_fichier.hpp"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "coquille/erreurs.hpp"
#include "coquille/systeme.hpp"
#include "coquille/texte.hpp"
#include "musique/magasin/empreinte.hpp"
#include "musique/magasin/index_json.hpp"
#include "musique/magasin/magasin.hpp"
#include "plateforme/fichier_atomique.hpp"
#include "plateforme/mise_de_cote.hpp"

namespace zizuze::musique {

namespace fs = std::filesystem;

namespace {

std::atomic<std::uint64_t> g_generation{1};

// One save at a time, so that the file always ends with the last snapshot taken.
std::mutex g_sauvegardes;

// Whole file; none when it does not exist; errno otherwise.
std::expected<std::optional<std::string>, int> lire_tout(const fs::path& chemin)
{
    int fd = ::open(chemin.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return std::optional<std::string>();
        return std::unexpected(errno);
    }
    std::string texte;
    char tampon[65536];
    for (;;) {
        ssize_t n = ::read(fd, tampon, sizeof tampon);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            int e = errno;
            ::close(fd);
            return std::unexpected(e);
        }
        if (n == 0)
            break;
        texte.append(tampon, static_cast<std::size_t>(n));
    }
    ::close(fd);
    return std::optional<std::string>(std::move(texte));
}

} // namespace

std::uint64_t generation_musique()
{
    return g_generation.load();
}

std::expected<void, std::string> charger_index_musique(std::shared_ptr<IndexMusique>& index)
{
    if (index)
        return {};
    auto dossier = dossier_musique();
    if (!dossier)
        return std::unexpected(dossier.error());
    fs::path chemin = *dossier / "index.json";
    auto lu = lire_tout(chemin);
    if (!lu)
        return std::unexpected("index de la musique illisible : " + coquille::texte_erreur_systeme(lu.error()));
    if (!*lu) {
        index = std::make_shared<IndexMusique>();
        return {};
    }
    if (!coquille::utf8_valide(**lu))
        return std::unexpected(std::string("index de la musique illisible : texte non UTF-8"));
    // Not JSON, or not an object: kept aside under another name, so that starting over never
    // writes over the user's library.
    nlohmann::json v;
    if (auto cause = plateforme::objet_json_abime(**lu, v)) {
        std::fprintf(stderr, "musique : index illisible, repart de zéro : %s\n", cause->c_str());
        if (auto r = plateforme::mettre_de_cote(chemin, "musique", "index illisible"); !r)
            return std::unexpected("index de la musique illisible : " + r.error());
        index = std::make_shared<IndexMusique>();
        return {};
    }
    index = std::make_shared<IndexMusique>(index_depuis_json(v));
    return {};
}

std::expected<void, std::string> enregistrer_index_musique(Musique& etat)
{
    std::lock_guard une_a_la_fois(g_sauvegardes);
    auto texte = avec_index(etat, [](IndexMusique& index) { return index_vers_texte(index); });
    if (!texte)
        return std::unexpected(texte.error());
    auto dossier = dossier_musique();
    if (!dossier)
        return std::unexpected(dossier.error());
    if (auto c = creer_dossiers(*dossier); !c)
        return std::unexpected(c.error());
    if (auto r = plateforme::remplacer_fichier(*dossier / "index.json", *texte); !r)
        return std::unexpected(coquille::texte_erreur_systeme(r.error()));
    g_generation.fetch_add(1);
    return {};
}

std::expected<void, std::string> retenir_duree_morceau(Musique& etat, std::string_view id, std::uint64_t duree_ms)
{
    return avec_index(etat, [&](IndexMusique& index) {
        if (auto* m = index_morceau_par_id(index, id))
            m->dureeMs = duree_ms;
    });
}

std::optional<fs::path> chemin_morceau(Musique& etat, std::string_view id)
{
    if (!id_morceau_valide(id))
        return std::nullopt;
    auto r = avec_index(etat, [&](IndexMusique& index) { return index_chemin_par_id(index, id); });
    return r ? *r : std::nullopt;
}

std::optional<fs::path> musique_fichier_separation(Musique& etat, std::string_view id)
{
    if (!id_morceau_valide(id))
        return std::nullopt;
    auto taille = avec_index(etat, [&](IndexMusique& index) -> std::optional<std::uint64_t> {
        if (auto* m = index_morceau_par_id(index, id))
            return m->taille;
        return std::nullopt;
    });
    if (!taille || !*taille)
        return std::nullopt;
    auto dossier = dossier_musique();
    if (!dossier)
        return std::nullopt;
    return *dossier / "separations" / fmt::format("{}-{}.wav", id, **taille);
}

std::optional<fs::path> musique_chemin_studio(Musique& etat, std::string_view id)
{
    auto s = musique_fichier_separation(etat, id);
    if (!s)
        return std::nullopt;
    s->replace_extension("studio.wav");
    return s;
}

std::expected<CopieIndex, std::string> musique_copie_index(Musique& etat)
{
    return avec_index(etat, [](IndexMusique& index) { return CopieIndex{index.dossiers, index.titres}; });
}

} // namespace zizuze::musique
