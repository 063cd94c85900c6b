#include "musique/partage/billets.hpp"

#include "plateforme/ascii.hpp"

namespace zizuze::musique::partage {

std::variant<std::shared_ptr<AccesMusique>, std::uint16_t>
lire_jeton_partage_musique(EtatPartageMusique& etat, const std::optional<std::array<std::uint8_t, 32>>& cle,
                           std::string_view billet, std::int64_t maintenant,
                           const std::optional<std::string>& compte_relais)
{
    auto lu = lire_billet(cle, billet, maintenant);
    if (auto* statut = std::get_if<std::uint16_t>(&lu))
        return *statut;
    const auto& b = std::get<ChargeBillet>(lu);
    if (compte_relais && !plateforme::egal_sans_casse_ascii(*compte_relais, b.destinataire))
        return std::uint16_t{401};
    auto c = catalogue_partage_musique(etat);
    if (!c)
        return std::uint16_t{503};
    const auto& cat = **c;
    if (!cat.compte || !plateforme::egal_sans_casse_ascii(*cat.compte, b.proprietaire))
        return std::uint16_t{403};
    const PartageMusique* partage = nullptr;
    for (const auto& p : cat.partages)
        if (plateforme::egal_sans_casse_ascii(p.id, b.partage) &&
            plateforme::egal_sans_casse_ascii(p.destinataire, b.destinataire) && p.sorte == b.sorte &&
            p.cible == b.cible) {
            partage = &p;
            break;
        }
    if (!partage)
        return std::uint16_t{403};
    auto acces = std::make_shared<AccesMusique>();
    const bool telechargement = partage->telechargement && b.telechargement;
    if (partage->sorte == SortePartage::playlist) {
        AccesTitres t{partage->titres, {partage->titres.begin(), partage->titres.end()}, telechargement};
        acces->sorte = std::move(t);
    } else {
        if (!partage->dossier)
            return std::uint16_t{403};
        acces->sorte = AccesDossier{*partage->dossier, telechargement};
    }
    auto table = etat.revocations.reprendre([] {});
    auto it = table->find(partage->id);
    if (it != table->end() && it->second.partage == *partage) {
        acces->revoque = it->second.revoque;
    } else {
        if (it != table->end())
            it->second.revoque->store(true);
        (*table)[partage->id] = EntreeRevocation{*partage, acces->revoque};
    }
    return acces;
}

} // namespace zizuze::musique::partage
