#include "mediatheque/sous_titres/lecture.hpp"

#include "coquille/systeme.hpp"
#include "coquille/texte.hpp"
#include "mediatheque/catalogue/chemins_bibliotheque.hpp"
#include "mediatheque/enregistrements/journal.hpp"
#include "mediatheque/mod/catalogue_construit.hpp"
#include "mediatheque/requetes/dossiers_virtuels.hpp"
#include "outils_media/sous_titres.hpp"
#include "plateforme/fichier_atomique.hpp"
#include "plateforme/lecture_fichier.hpp"

#include <fmt/core.h>
#include <openssl/sha.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>

namespace zizuze::mediatheque::sous_titres {

namespace fs = std::filesystem;

namespace {

// A subtitle of the library, read by hand: why it could not be opened goes to the server's log.
std::expected<std::string, std::string> lire_octets(const fs::path& chemin)
{
    std::ifstream f(chemin, std::ios::binary);
    if (!f)
        return std::unexpected(std::string(std::strerror(errno)));
    std::ostringstream s;
    s << f.rdbuf();
    if (f.bad())
        return std::unexpected(std::string("lecture impossible"));
    return std::move(s).str();
}

struct Metadonnees {
    std::uint64_t taille = 0;
    std::uint64_t modifie_s = 0;
};

std::expected<Metadonnees, std::string> metadonnees(const fs::path& chemin)
{
    struct stat st{};
    if (::stat(chemin.c_str(), &st) != 0)
        return std::unexpected(std::string(std::strerror(errno)));
    return Metadonnees{static_cast<std::uint64_t>(st.st_size),
                       st.st_mtim.tv_sec > 0 ? static_cast<std::uint64_t>(st.st_mtim.tv_sec) : 0};
}

bool finit_par_sans_casse(std::string_view s, std::string_view fin)
{
    if (s.size() < fin.size())
        return false;
    for (std::size_t i = 0; i < fin.size(); ++i) {
        char c = s[s.size() - fin.size() + i];
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
        if (c != fin[i])
            return false;
    }
    return true;
}

} // namespace

fs::path sous_titre_cache_chemin(const fs::path& dossier_donnees, const std::string& virtuel, std::uint64_t index,
                                 std::uint64_t taille, std::uint64_t modifie_s)
{
    const std::string cle = fmt::format("{}:{}:{}:{}", virtuel, index, taille, modifie_s);
    std::array<std::uint8_t, SHA256_DIGEST_LENGTH> empreinte{};
    SHA256(reinterpret_cast<const unsigned char*>(cle.data()), cle.size(), empreinte.data());
    return dossier_donnees / "mediatheque" / "soustitres" /
           (coquille::en_hexa(std::span<const std::uint8_t>(empreinte.data(), 12)) + ".srt");
}

std::expected<std::string, std::string> sous_titre_lire_fichier(mediatheque::ContexteMediatheque& contexte,
                                                                const std::string& id)
{
    mediatheque::SourceSousTitre source;
    std::vector<coquille::DossierVirtuel> dossiers;
    std::optional<mediatheque::OutilsFfmpeg> outils;
    {
        auto etat = mediatheque::mediatheque_verrouiller(contexte);
        if (!etat->catalogue)
            return std::unexpected(std::string("sous-titre inconnu"));
        const auto& table = etat->catalogue->tables.sous_titres;
        auto it = table.find(id);
        if (it == table.end())
            return std::unexpected(std::string("sous-titre inconnu"));
        source = it->second;
        dossiers = mediatheque::dossiers_virtuels(etat->dossiers);
        outils = etat->outils;
    }

    if (!source.flux) {
        auto chemin = coquille::chemin_virtuel_verifie(dossiers, source.chemin);
        if (!chemin)
            return std::unexpected(std::string("sous-titre introuvable"));
        auto meta = metadonnees(*chemin);
        if (!meta)
            return std::unexpected(meta.error());
        if (meta->taille > SOUS_TITRE_TAILLE_MAX)
            return std::unexpected(std::string("sous-titre trop gros"));
        const std::string texte_chemin = chemin->string();
        if (finit_par_sans_casse(texte_chemin, ".ass") || finit_par_sans_casse(texte_chemin, ".ssa")) {
            if (!outils)
                return std::unexpected(std::string("ffmpeg absent : sous-titres .ass illisibles"));
            return outils_media::sous_titres_en_srt(outils->ffmpeg, *chemin, std::nullopt);
        }
        auto octets = lire_octets(*chemin);
        if (!octets)
            return std::unexpected(octets.error());
        // The size was checked before the read; a file grown meanwhile is refused all the same.
        if (octets->size() > SOUS_TITRE_TAILLE_MAX)
            return std::unexpected(std::string("sous-titre trop gros"));
        return mediatheque::texte_decoder(*octets);
    }

    if (!outils)
        return std::unexpected(std::string("ffmpeg absent"));
    auto video = coquille::chemin_virtuel_verifie(dossiers, source.chemin);
    if (!video)
        return std::unexpected(std::string("vidéo introuvable"));
    auto meta = metadonnees(*video);
    if (!meta)
        return std::unexpected(meta.error());
    std::optional<fs::path> cache;
    if (contexte.dossier) {
        cache = sous_titre_cache_chemin(*contexte.dossier, source.chemin, *source.flux, meta->taille, meta->modifie_s);
        if (auto garde = plateforme::lire_fichier(*cache); garde && coquille::utf8_valide(*garde))
            return std::move(*garde);
    }
    auto texte = outils_media::sous_titres_en_srt(outils->ffmpeg, *video, *source.flux);
    if (!texte)
        return std::unexpected(texte.error());
    if (texte->size() > SOUS_TITRE_TAILLE_MAX)
        return std::unexpected(std::string("sous-titre trop gros"));
    if (cache) {
        std::error_code ec;
        fs::create_directories(cache->parent_path(), ec);
        if (ec)
            mediatheque::journaliser("médiathèque : sous-titre non gardé : " + ec.message());
        // Written aside and renamed: a reader at the same moment sees the old file or the new one.
        else if (auto r = plateforme::remplacer_fichier(*cache, *texte); !r)
            mediatheque::journaliser(std::string("médiathèque : sous-titre non gardé : ") + std::strerror(r.error()));
    }
    return std::move(*texte);
}

} // namespace zizuze::mediatheque::sous_titres
