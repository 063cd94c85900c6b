// What pages and the disk hand to the image, video and office windows as names and first
// bytes: the copy's suffix, the cleaned file name, the natural order of two names, and the
// content signatures. Checks that each stays within its bounds and its order is strict.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>
#include <string_view>

#include "coquille/texte.hpp"
#include "fichiers/noms.hpp"
#include "image/noms_image.hpp"
#include "image/sortes_image.hpp"
#include "video/fichiers_video.hpp"

using namespace zizuze;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille)
{
    // Empty input: a view that points nowhere must still be handled.
    std::string_view tout =
        taille ? std::string_view(reinterpret_cast<const char*>(donnees), taille) : std::string_view();
    std::span<const std::uint8_t> octets(donnees, taille);

    (void)image::image_sorte_par_contenu(octets);
    (void)image::image_contenu_conforme("jpg", octets);
    (void)video::signature_video(octets.first(std::min<std::size_t>(taille, video::OCTETS_SIGNATURE)));

    auto coupure = tout.find('\n');
    std::string_view a = tout.substr(0, coupure);
    std::string_view b = coupure == std::string_view::npos ? std::string_view() : tout.substr(coupure + 1);

    std::string suffixe = image::suffixe_de_copie(a);
    if (suffixe.empty() || !coquille::utf8_valide(suffixe) || coquille::premiers_caracteres(suffixe, 24) != suffixe)
        std::abort();

    std::string nom = fichiers::nom_filtre(a);
    if (!coquille::utf8_valide(nom))
        std::abort();
    if (auto n = fichiers::fichiers_nom_autorise(a); n && !n->first.ends_with("." + n->second))
        std::abort();

    const std::string x(a), y(b);
    const bool avant = image::ordre_naturel(x, y), apres = image::ordre_naturel(y, x);
    if ((avant && apres) || image::ordre_naturel(x, x))
        std::abort();
    return 0;
}
