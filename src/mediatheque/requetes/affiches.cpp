#include "mediatheque/requetes/affiches.hpp"

#include "coquille/systeme.hpp"
#include "mediatheque/enregistrements/journal.hpp"
#include "mediatheque/mod/catalogue_construit.hpp"
#include "mediatheque/requetes/dossiers_virtuels.hpp"
#include "outils_media/affiches.hpp"
#include "outils_media/execution.hpp"
#include "outils_media/sonde.hpp"
#include "plateforme/dossiers.hpp"

#include "plateforme/ascii.hpp"

#include <fmt/core.h>
#include <openssl/sha.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <sys/stat.h>

namespace zizuze::mediatheque {

namespace fs = std::filesystem;

namespace {

struct Meta {
    std::uint64_t taille = 0;
    std::uint64_t secondes = 0;
    std::uint64_t ms = 0;
    bool reguliere = false;
};

std::expected<Meta, std::string> lire_meta(const fs::path& p)
{
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0)
        return std::unexpected(std::string(std::strerror(errno)));
    Meta m;
    m.taille = static_cast<std::uint64_t>(st.st_size);
    m.secondes = st.st_mtim.tv_sec < 0 ? 0 : static_cast<std::uint64_t>(st.st_mtim.tv_sec);
    m.ms = coquille::date_en_ms({st.st_mtim.tv_sec, st.st_mtim.tv_nsec});
    m.reguliere = S_ISREG(st.st_mode);
    return m;
}

// The enrichment's own picture folders: the only outside files served.
bool dans_dossiers_images(const std::optional<fs::path>& donnees, const fs::path& p)
{
    if (!donnees)
        return false;
    std::error_code ec;
    const auto reel = fs::canonical(p, ec);
    if (ec)
        return false;
    for (const char* sous : {"tmdb", "affiches-libres"}) {
        const auto racine = fs::weakly_canonical(*donnees / "mediatheque" / sous, ec);
        if (ec)
            continue;
        auto r = reel.lexically_relative(racine);
        if (!r.empty() && *r.begin() != ".." && *r.begin() != ".")
            return true;
    }
    return false;
}

std::string condense_hexa(const std::string& cle)
{
    unsigned char c[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(cle.data()), cle.size(), c);
    std::string h;
    for (int i = 0; i < 12; ++i)
        h += fmt::format("{:02x}", c[i]);
    return h;
}

// The source key of a picture job, or the failure the request answers.
struct Source {
    std::string cle;
    std::optional<fs::path> fichier; // library or outside picture file
};

// A library file by its virtual path: where it is, and its size and time.
std::expected<std::pair<fs::path, Meta>, std::string> fichier_de_bibliotheque(const std::vector<DossierMediatheque>& dossiers,
                                                                          std::string_view virtuel)
{
    auto reel = chemin_reel_ou_erreur(dossiers, virtuel);
    if (!reel)
        return std::unexpected(reel.error());
    auto m = lire_meta(*reel);
    if (!m)
        return std::unexpected(m.error());
    return std::pair{*reel, *m};
}

std::expected<Source, std::string> source_de(const SourceImage& s, const std::vector<DossierMediatheque>& dossiers,
                                             const std::optional<fs::path>& donnees)
{
    switch (s.sorte) {
    case SourceImage::Sorte::fichier_voisin: {
        auto f = fichier_de_bibliotheque(dossiers, s.chemin);
        if (!f)
            return std::unexpected(f.error());
        const auto& [reel, m] = *f;
        if (m.taille > IMAGE_SOURCE_MAX)
            return std::unexpected(std::string("image trop grosse"));
        return Source{fmt::format("l:{}:{}:{}", s.chemin, m.taille, m.secondes), reel};
    }
    case SourceImage::Sorte::fichier_stocke: {
        auto m = lire_meta(s.chemin);
        if (!m)
            return std::unexpected(m.error());
        if (!m->reguliere || m->taille > IMAGE_SOURCE_MAX || !dans_dossiers_images(donnees, s.chemin))
            return std::unexpected(std::string("image externe illisible ou trop grosse"));
        return Source{fmt::format("x:{}:{}:{}", s.chemin, m->taille, m->secondes), fs::path(s.chemin)};
    }
    case SourceImage::Sorte::image_video:
        break;
    }
    // The file's identity as the walk records it (size, time in ms): a file still being
    // copied, then complete, gets new pictures. Whole seconds of the frame, halves to even.
    auto f = fichier_de_bibliotheque(dossiers, s.chemin);
    if (!f)
        return std::unexpected(f.error());
    const auto& m = f->second;
    return Source{fmt::format("f:{}:{:.0f}:{}:{}:{}", s.chemin, s.temps_s, s.affiche ? "true" : "false", m.taille, m.ms),
                  std::nullopt};
}

bool finit_par(std::string_view s, std::string_view fin)
{
    return s.size() >= fin.size() && s.substr(s.size() - fin.size()) == fin;
}

// A frame asked past the end of the file (its duration unknown when the catalogue was built,
// or wrong) is taken inside it: ffmpeg gives no frame at all there. The duration comes from
// the records, else from the file once the first try has given nothing.
std::expected<void, std::string> image_dans_la_duree(const OutilsFfmpeg& outils, const fs::path& video,
                                                     std::int32_t forme, std::uint32_t largeur, double temps_s,
                                                     std::optional<double> duree, const fs::path& sortie)
{
    auto dedans = [](double t, double d) { return d > 0 && t >= d ? d * 0.25 : t; };
    if (duree)
        temps_s = dedans(temps_s, *duree);
    auto produire = [&](double t) -> std::expected<void, std::string> {
        auto r = outils_media::affiche_maison_image(outils.ffmpeg, video, forme, largeur, t, sortie);
        std::error_code ec;
        if (r && !fs::is_regular_file(sortie, ec))
            return std::unexpected(std::string("aucune image à cet instant"));
        return r;
    };
    auto r = produire(temps_s);
    if (r)
        return r;
    if (!duree) {
        auto sonde = outils_media::sonder_media(outils.ffprobe, video);
        if (sonde && sonde->duree_s && dedans(temps_s, *sonde->duree_s) != temps_s) {
            if (auto r2 = produire(dedans(temps_s, *sonde->duree_s)))
                return r2;
        }
    }
    // A file shorter than its header says (a download cut short) has no frame there; its
    // first frames can be decoded.
    if (temps_s > 0)
        if (auto r0 = produire(0))
            return r0;
    return r;
}

// Failures remembered, so that a film without any frame to show runs ffmpeg once per size
// and date, not at every request; bounded, forgotten when full.
constexpr std::size_t AFFICHES_MANQUEES_MAX = 4096;

} // namespace

std::uint32_t classe_largeur(std::uint32_t largeur)
{
    for (std::uint32_t c : {300u, 600u})
        if (c >= largeur)
            return c;
    return 1280;
}

std::string_view nom_image_sans_version(std::string_view nom)
{
    const auto dernier = nom.rfind('.');
    if (dernier == std::string_view::npos || dernier == 0 || nom.substr(0, dernier).find('.') == std::string_view::npos)
        return nom;
    const auto suffixe = nom.substr(dernier + 1);
    if (suffixe.size() != 8)
        return nom;
    for (char c : suffixe)
        if (plateforme::valeur_hexa(c) < 0)
            return nom;
    return nom.substr(0, dernier);
}

std::expected<fs::path, std::string> chemin_reel_ou_erreur(const std::vector<DossierMediatheque>& dossiers,
                                                           std::string_view virtuel)
{
    const auto v = dossiers_virtuels(dossiers);
    if (auto reel = coquille::chemin_virtuel_verifie(v, virtuel))
        return *reel;
    return std::unexpected(std::string("fichier introuvable"));
}

std::expected<fs::path, std::string> affiche_servir(ContexteMediatheque& contexte, const std::string& nom_demande,
                                                    std::uint32_t largeur)
{
    const std::string nom(nom_image_sans_version(nom_demande));
    const std::uint32_t classe = classe_largeur(largeur);

    SourceImage job;
    std::vector<DossierMediatheque> dossiers;
    std::optional<OutilsFfmpeg> outils;
    std::optional<double> duree;
    std::optional<std::string> manquee; // the key of a failure of a frame of a video
    {
        auto etat = mediatheque_verrouiller(contexte);
        if (!etat->catalogue)
            return std::unexpected(std::string("image inconnue"));
        const auto& images = etat->catalogue->tables.images;
        auto it = images.find(nom);
        if (it == images.end())
            return std::unexpected(std::string("image inconnue"));
        job = it->second;
        dossiers = etat->dossiers;
        outils = etat->outils;
        if (auto e = etat->cache.videos.find(job.chemin); e != etat->cache.videos.end()) {
            if (e->second.sonde)
                duree = e->second.sonde->duree_s;
            if (job.sorte == SourceImage::Sorte::image_video) {
                manquee = fmt::format("{}|{:.0f}|{}|{}|{}|{}", job.chemin, job.temps_s, job.affiche, classe,
                                      e->second.taille, e->second.modifie);
                if (etat->affiches_manquees.contains(*manquee))
                    return std::unexpected(std::string("aucune image dans cette vidéo"));
            }
        }
    }

    const auto dossier = mediatheque_dossier_images(contexte.dossier);
    if (!dossier)
        return std::unexpected(std::string("dossier de données introuvable"));
    if (auto r = plateforme::creer_dossiers_prives(*dossier); !r)
        return std::unexpected(std::string(std::strerror(r.error())));

    auto source = source_de(job, dossiers, contexte.dossier);
    if (!source)
        return std::unexpected(source.error());
    const std::string h = condense_hexa(source->cle);
    const fs::path final_ = *dossier / fmt::format("{}-{}.jpg", h, classe);
    std::error_code ec;
    if (fs::is_regular_file(final_, ec))
        return final_;

    const bool portrait = job.sorte == SourceImage::Sorte::image_video ? job.affiche : finit_par(nom, ".a");
    const std::uint32_t largeur_ffmpeg = portrait ? std::min<std::uint32_t>(classe, 600) : classe;
    const std::int32_t forme = portrait ? 0 : 1;
    if (!outils) {
        if (job.sorte == SourceImage::Sorte::image_video)
            return std::unexpected(std::string("ffmpeg absent : pas d'affiche maison"));
        return *source->fichier;
    }

    const fs::path provisoire = *dossier / fmt::format("{}-{}.{}.tmp.jpg", h, classe, coquille::jeton_hasard());
    std::expected<void, std::string> produit;
    if (job.sorte == SourceImage::Sorte::image_video) {
        auto video = chemin_reel_ou_erreur(dossiers, job.chemin);
        if (!video)
            return std::unexpected(video.error());
        produit = image_dans_la_duree(*outils, *video, forme, largeur_ffmpeg, job.temps_s, duree, provisoire);
    } else {
        produit = outils_media::ffmpeg_extraire_image(outils->ffmpeg, *source->fichier, forme, largeur_ffmpeg,
                                                      provisoire);
    }
    if (produit) {
        fs::rename(provisoire, final_, ec);
        if (!ec)
            return final_;
        produit = std::unexpected(ec.message());
    }
    if (::unlink(provisoire.c_str()) != 0 && errno != ENOENT)
        journaliser(fmt::format("médiathèque : image provisoire non effacée : {}", std::strerror(errno)));
    if (manquee && !outils_media::echec_passager(produit.error())) {
        auto etat = mediatheque_verrouiller(contexte);
        if (etat->affiches_manquees.size() >= AFFICHES_MANQUEES_MAX)
            etat->affiches_manquees.clear();
        etat->affiches_manquees.insert(std::move(*manquee));
    }
    return std::unexpected(produit.error());
}

void affiches_nettoyer(ContexteMediatheque& contexte)
{
    std::vector<SourceImage> jobs;
    std::vector<DossierMediatheque> dossiers;
    {
        auto etat = mediatheque_verrouiller(contexte);
        if (!etat->catalogue)
            return;
        for (const auto& [nom, job] : etat->catalogue->tables.images)
            jobs.push_back(job);
        dossiers = etat->dossiers;
    }
    const auto dossier = mediatheque_dossier_images(contexte.dossier);
    if (!dossier)
        return;
    std::set<std::string> vivants;
    for (const auto& job : jobs)
        if (auto s = source_de(job, dossiers, contexte.dossier))
            vivants.insert(condense_hexa(s->cle));
    std::error_code ec;
    for (auto it = fs::directory_iterator(*dossier, ec); !ec && it != fs::directory_iterator(); it.increment(ec)) {
        const std::string nom = it->path().filename().string();
        // Only our own "<24 hex>-<class>.jpg" files.
        const auto tiret = nom.find('-');
        if (tiret != 24 || !finit_par(nom, ".jpg"))
            continue;
        const auto classe = nom.substr(25, nom.size() - 25 - 4);
        if (classe != "300" && classe != "600" && classe != "1280")
            continue;
        const auto h = nom.substr(0, 24);
        if (std::any_of(h.begin(), h.end(), [](char c) { return !((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')); }))
            continue;
        if (vivants.contains(h))
            continue;
        if (::unlink(it->path().c_str()) != 0 && errno != ENOENT)
            journaliser(fmt::format("médiathèque : image retirée non effacée : {}", std::strerror(errno)));
    }
}

} // namespace zizuze::mediatheque
