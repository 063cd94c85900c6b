#include "fichiers/emballage.hpp"

#include <algorithm>
#include <cstring>

#include "coquille/systeme.hpp"
#include "fichiers/jetons.hpp"
#include "fichiers/lecture.hpp"

namespace zizuze::fichiers {

namespace {

bool commence_par(std::span<const std::uint8_t> o, std::string_view debut, std::size_t position = 0)
{
    return o.size() >= position + debut.size() &&
           std::memcmp(o.data() + position, debut.data(), debut.size()) == 0;
}

void ajouter(std::vector<std::uint8_t>& sortie, const void* donnees, std::size_t taille)
{
    ajouter_u32(sortie, static_cast<std::uint32_t>(taille));
    if (taille)
        sortie.insert(sortie.end(), static_cast<const std::uint8_t*>(donnees),
                      static_cast<const std::uint8_t*>(donnees) + taille);
}

} // namespace

void ajouter_u32(std::vector<std::uint8_t>& sortie, std::uint32_t n)
{
    for (int i = 0; i < 4; ++i)
        sortie.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
}

std::vector<std::uint8_t> emballer_fichiers(const std::vector<FichierEmballe>& fichiers)
{
    std::size_t total = 4;
    for (const auto& f : fichiers)
        total += 12 + f.nom.size() + f.jeton.size() + f.octets.size();
    std::vector<std::uint8_t> sortie;
    sortie.reserve(total);
    ajouter_u32(sortie, static_cast<std::uint32_t>(fichiers.size()));
    for (const auto& f : fichiers) {
        ajouter(sortie, f.nom.data(), f.nom.size());
        ajouter(sortie, f.jeton.data(), f.jeton.size());
        ajouter(sortie, f.octets.data(), f.octets.size());
    }
    return sortie;
}

std::optional<std::string> image_type_mime_par_contenu(std::span<const std::uint8_t> o)
{
    if (commence_par(o, "\x89PNG"))
        return "image/png";
    if (commence_par(o, "\xFF\xD8\xFF"))
        return "image/jpeg";
    if (commence_par(o, "GIF8"))
        return "image/gif";
    if (o.size() >= 13 && commence_par(o, "RIFF") && commence_par(o, "WEBP", 8))
        return "image/webp";
    if (commence_par(o, "BM"))
        return "image/bmp";
    return std::nullopt;
}

bool signature_pdf(std::span<const std::uint8_t> o)
{
    constexpr std::string_view marque = "%PDF-";
    const std::size_t zone = std::min<std::size_t>(o.size(), 1024);
    if (zone < marque.size())
        return false;
    auto debut = o.begin();
    return std::search(debut, debut + static_cast<std::ptrdiff_t>(zone), marque.begin(), marque.end()) !=
           debut + static_cast<std::ptrdiff_t>(zone);
}

std::string texte_taille_refusee(std::uint64_t taille)
{
    return "taille refusée : " + std::to_string(taille) + " octets";
}

std::expected<FichierEmballe, std::string> lire_fichier_choisi(const cadre::Application& appli,
                                                               const std::filesystem::path& chemin,
                                                               std::string_view proprietaire)
{
    auto st = metadonnees(chemin);
    if (!st)
        return std::unexpected(st.error());
    const auto taille = static_cast<std::uint64_t>(st->st_size);
    if (!S_ISREG(st->st_mode) || taille == 0 || taille > TAILLE_MAX_CHOISI)
        return std::unexpected(texte_taille_refusee(taille));
    auto octets = lire_octets(chemin, TAILLE_MAX_CHOISI);
    if (!octets)
        return std::unexpected(octets.error());
    if (octets->empty())
        return std::unexpected(texte_taille_refusee(0));
    if (signature_pdf(*octets))
        return FichierEmballe{coquille::nom_de_fichier_ou(chemin, "document.pdf"),
                              fichiers_donner_jeton(appli, chemin, proprietaire), std::move(*octets)};
    if (image_type_mime_par_contenu(*octets))
        return FichierEmballe{coquille::nom_de_fichier_ou(chemin, "image"), {}, std::move(*octets)};
    return std::unexpected("ni un PDF ni une image");
}

} // namespace zizuze::fichiers
