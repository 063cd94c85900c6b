#include "musique/schema/fichier_lisible.hpp"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <sys/stat.h>

#include <fmt/format.h>

#include "coquille/erreurs.hpp"
#include "coquille/reponses.hpp"
#include "conversion/aiff_wav.hpp"
#include "musique/fichiers/cache_wav.hpp"
#include "musique/fichiers/verification.hpp"
#include "musique/magasin/empreinte.hpp"
#include "musique/magasin/index_fichier.hpp"
#include "plateforme/fichier_atomique.hpp"

namespace zizuze::musique {

namespace fs = std::filesystem;

namespace {

// One conversion at a time: two first plays of one AIFF track convert it once, and two
// conversions never hold a couple of gigabytes each at once.
std::mutex g_conversions;

std::uint32_t le32(const std::uint8_t* p)
{
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Duration of a WAV copy from its header, without decoding: the byte rate of "fmt " and the
// size of "data" (the copies have a 44- or 68-byte header).
std::uint64_t duree_copie(const fs::path& wav)
{
    std::uint8_t entete[96];
    auto lus = coquille::lire_a_position(wav, 0, entete);
    if (!lus || *lus < 44)
        return 0;
    const std::size_t n = *lus;
    struct stat st{};
    const std::uint64_t taille = ::stat(wav.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
    std::uint32_t debit = 0;
    for (std::size_t pos = 12; pos + 8 <= n;) {
        const std::uint32_t longueur = le32(entete + pos + 4);
        if (std::memcmp(entete + pos, "fmt ", 4) == 0 && pos + 20 <= n)
            debit = le32(entete + pos + 16);
        if (std::memcmp(entete + pos, "data", 4) == 0) {
            if (debit == 0 || taille < pos + 8)
                return 0;
            const std::uint64_t donnees = std::min<std::uint64_t>(longueur, taille - pos - 8);
            // data < 2^63 always (file sizes), so the product stays exact over two steps.
            return donnees / debit * 1000 + donnees % debit * 1000 / debit;
        }
        pos += 8 + std::size_t(longueur) + (longueur & 1);
    }
    return 0;
}

} // namespace

std::expected<FichierAudio, std::string> fichier_lisible_morceau(Musique& etat, std::string_view id)
{
    if (!id_morceau_valide(id))
        return std::unexpected(std::string("identifiant refusé"));
    struct Copie {
        fs::path chemin;
        std::string format;
        std::uint64_t taille, duree;
    };
    auto copie = avec_index(etat, [&](IndexMusique& index) -> std::optional<Copie> {
        if (auto* m = index_morceau_par_id(index, id))
            return Copie{m->chemin, m->format, m->taille, m->dureeMs};
        return std::nullopt;
    });
    if (!copie)
        return std::unexpected(copie.error());
    if (!*copie)
        return std::unexpected(std::string("morceau inconnu"));
    const Copie& m = **copie;
    auto accepte = accepter_fichier_musique(m.chemin);
    if (!accepte)
        return std::unexpected(accepte.error());
    if (m.format != "aiff" && m.format != "aif")
        return FichierAudio{m.chemin, type_mime_audio(accepte->extension)};

    auto magasin = dossier_musique();
    if (!magasin)
        return std::unexpected(magasin.error());
    fs::path dossier = *magasin / "conversions";
    fs::path wav = dossier / fmt::format("{}-{}.wav", id, m.taille);
    std::uint64_t duree = 0;
    {
        std::lock_guard une_a_la_fois(g_conversions);
        std::error_code ec;
        if (fs::exists(wav, ec)) {
            duree = duree_copie(wav);
        } else {
            auto converti = conversion::aiff_en_wav(m.chemin, m.format);
            if (!converti)
                return std::unexpected(converti.error());
            if (auto c = creer_dossiers(dossier); !c)
                return std::unexpected(c.error());
            auto r = plateforme::remplacer_fichier(
                wav, std::string_view(reinterpret_cast<const char*>(converti->octets.data()), converti->octets.size()));
            if (!r)
                return std::unexpected(coquille::texte_erreur_systeme(r.error()));
            duree = converti->duree_ms;
            alleger_cache_wav(dossier);
        }
    }
    if (m.duree == 0 && duree != 0) {
        (void)retenir_duree_morceau(etat, id, duree);
        if (auto s = enregistrer_index_musique(etat); !s)
            std::fprintf(stderr, "musique : durée non retenue : %s\n", s.error().c_str());
    }
    return FichierAudio{wav, "audio/wav"};
}

std::optional<FichierAudio> musique_wav_ou_defaut(std::optional<FichierAudio> trouve, Musique& etat, std::string_view id)
{
    if (trouve)
        return trouve;
    std::error_code ec;
    if (auto studio = musique_chemin_studio(etat, id); studio && fs::exists(*studio, ec))
        return FichierAudio{*studio, "audio/wav"};
    if (auto sep = musique_fichier_separation(etat, id); sep && fs::exists(*sep, ec))
        return FichierAudio{*sep, "audio/wav"};
    return std::nullopt;
}

} // namespace zizuze::musique
