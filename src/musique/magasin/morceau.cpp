#include "musique/magasin/morceau.hpp"

#include <algorithm>

#include "coquille/systeme.hpp"

namespace zizuze::musique {

bool MorceauMusique::operator==(const MorceauMusique& b) const
{
    return id == b.id && coquille::memes_composants(chemin, b.chemin) && taille == b.taille && modif == b.modif &&
           format == b.format && titre == b.titre && artiste == b.artiste && album == b.album &&
           artisteAlbum == b.artisteAlbum && genre == b.genre && piste == b.piste && pistes == b.pistes &&
           disque == b.disque && annee == b.annee && dureeMs == b.dureeMs && debitKbps == b.debitKbps &&
           frequence == b.frequence && canaux == b.canaux && bits == b.bits && gainPiste == b.gainPiste &&
           gainAlbum == b.gainAlbum && cretePiste == b.cretePiste && creteAlbum == b.creteAlbum &&
           gainMesure == b.gainMesure && pochette == b.pochette && parolesIntegrees == b.parolesIntegrees &&
           chapitres == b.chapitres;
}

namespace {

template <class Index, class Morceau>
Morceau* chercher(Index& index, std::string_view id)
{
    for (auto* liste : {&index.titres, &index.ouverts})
        for (auto& m : *liste)
            if (m.id == id)
                return &m;
    return nullptr;
}

} // namespace

MorceauMusique* index_morceau_par_id(IndexMusique& index, std::string_view id)
{
    return chercher<IndexMusique, MorceauMusique>(index, id);
}

const MorceauMusique* index_morceau_par_id(const IndexMusique& index, std::string_view id)
{
    return chercher<const IndexMusique, const MorceauMusique>(index, id);
}

std::optional<std::filesystem::path> index_chemin_par_id(const IndexMusique& index, std::string_view id)
{
    if (auto* m = index_morceau_par_id(index, id))
        return m->chemin;
    return std::nullopt;
}

void index_ajouter_ouvert(IndexMusique& index, MorceauMusique morceau)
{
    for (const auto& t : index.titres)
        if (t.id == morceau.id)
            return;
    std::erase_if(index.ouverts, [&](const MorceauMusique& o) { return o.id == morceau.id; });
    index.ouverts.push_back(std::move(morceau));
    if (index.ouverts.size() > OUVERTS_MAX)
        index.ouverts.erase(index.ouverts.begin(),
                            index.ouverts.begin() + static_cast<std::ptrdiff_t>(index.ouverts.size() - OUVERTS_MAX));
}

std::optional<EntreeListe> entree_liste_suivante(std::span<const std::string>& reste,
                                                 const std::vector<MorceauMusique>& titres,
                                                 const std::vector<MorceauMusique>& ouverts)
{
    while (!reste.empty()) {
        const std::string& id = reste.front();
        reste = reste.subspan(1);
        const MorceauMusique* trouve = nullptr;
        for (auto* liste : {&titres, &ouverts}) {
            for (const auto& m : *liste)
                if (m.id == id) {
                    trouve = &m;
                    break;
                }
            if (trouve)
                break;
        }
        if (!trouve)
            continue;
        std::string libelle = trouve->artiste.empty() ? trouve->titre : trouve->artiste + " - " + trouve->titre;
        return EntreeListe{trouve->chemin, std::move(libelle), trouve->dureeMs};
    }
    return std::nullopt;
}

} // namespace zizuze::musique
