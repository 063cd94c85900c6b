#include "mediatheque/passes/passe_commune.hpp"

#include "mediatheque/enregistrements/chargement.hpp"
#include "mediatheque/mod/reconstruction.hpp"

#include <algorithm>

namespace zizuze::mediatheque {

bool arret_demande(const PasseReseau& passe)
{
    return passe.contexte.arret->load();
}

void reconstruire_et_enregistrer(PasseReseau& passe)
{
    catalogue_reconstruire(passe.contexte, passe.nom_pc);
    auto etat = mediatheque_verrouiller(passe.contexte);
    cache_enregistrer(passe.contexte.dossier, *etat);
}

std::vector<std::vector<std::string>> par_lots(std::span<const std::string> ids, std::size_t n)
{
    std::vector<std::vector<std::string>> lots;
    for (std::size_t i = 0; i < ids.size(); i += n)
        lots.emplace_back(ids.begin() + static_cast<std::ptrdiff_t>(i),
                          ids.begin() + static_cast<std::ptrdiff_t>(std::min(ids.size(), i + n)));
    return lots;
}

bool wikidata_id_court(std::string_view id)
{
    return id.size() >= 2 && id.size() <= 12 && id.front() == 'Q' &&
           std::all_of(id.begin() + 1, id.end(), [](char c) { return c >= '0' && c <= '9'; });
}

} // namespace zizuze::mediatheque
