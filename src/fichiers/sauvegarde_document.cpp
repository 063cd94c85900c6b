#include "fichiers/sauvegarde_document.hpp"

#include "fichiers/copie_de_secours.hpp"
#include "fichiers/icone.hpp"

namespace zizuze::fichiers {

std::expected<void, std::string> enregistrer_document(const std::filesystem::path& cible,
                                                      std::span<const std::uint8_t> octets)
{
    auto secours = dossier_de_secours();
    if (!secours)
        return std::unexpected("copie de secours impossible : " + secours.error());
    if (auto r = copie_de_secours(cible, octets, *secours); !r)
        return r;
    poser_icone_fichier(cible);
    return {};
}

} // namespace zizuze::fichiers
