// ar archives (GNU and BSD), read with our own member reader.
#include "archives_coeur/formats/ar_membres.hpp"
#include "archives_coeur/format.hpp"
#include "archives_coeur/base/lecteur_borne.hpp"
#include "archives_coeur/base/volumes.hpp"

namespace zizuze::archives {
namespace {

class LecteurFormatAr final : public LecteurFormat {
public:
    Resultat lister(ListeArchive& liste, Flux& flux) const override {
        auto ar = LecteurAr::ouvrir(flux);
        if (!ar) return std::unexpected(ar.error());
        for (;;) {
            auto m = ar->suivant();
            if (!m) return std::unexpected(m.error());
            if (!*m) return {};
            auto nom = nom_membre_ar((*m)->identifiant);
            if (!nom) continue;
            EntreeArchive e;
            e.chemin = std::move(*nom);
            e.index = liste.entrees.size();
            e.date = (*m)->mtime;
            e.taille = (*m)->taille;
            e.lien = ((*m)->mode & 0xF000) == 0xA000;
            liste.entrees.push_back(std::move(e));
        }
    }

    Resultat extraire(const ListeArchive& liste, const Selection& selection, RecepteurEntrees& recepteur,
                      ControleTache& controle) const override {
        const auto haut = plus_haut_selectionne(selection, liste.entrees.size());
        if (!haut) return {};
        auto source = ouvrir_volumes(liste.volumes);
        if (!source) return std::unexpected(source.error());
        auto ar = LecteurAr::ouvrir(**source);
        if (!ar) return std::unexpected(ar.error());
        for (std::uint64_t n = 0;;) {
            auto m = ar->suivant();
            if (!m) return std::unexpected(m.error());
            if (!*m) return {};
            if (auto v = verifier_pause_annulation(controle); !v) return v;
            if (!nom_membre_ar((*m)->identifiant)) continue;
            if (n > *haut) return {};
            if (est_selectionne(selection, n)) {
                LecteurBorne borne(**source, (*m)->taille);
                LecteurTroncature tronc(borne);
                if (auto r = copier_entree(liste.entrees[n], tronc, recepteur, controle); !r) return r;
            }
            ++n;
        }
    }
};

} // namespace

const LecteurFormat* lecteur_ar() {
    static const LecteurFormatAr lecteur;
    return &lecteur;
}

} // namespace zizuze::archives
