// Disc images: listed and extracted with our own ISO 9660 reader; each file is copied straight
// from its extent.
#include "archives_coeur/format.hpp"
#include "archives_coeur/iso_volume.hpp"
#include "archives_coeur/lecteur_borne.hpp"
#include "archives_coeur/volumes.hpp"

namespace zizuze::archives {
namespace {

class LecteurFormatIso final : public LecteurFormat {
public:
    Resultat lister(ListeArchive& liste, Flux& flux) const override {
        auto fichiers = lire_volume_iso(flux, liste.taille);
        if (!fichiers) return std::unexpected(fichiers.error());
        liste.entrees.reserve(fichiers->size());
        for (auto& f : *fichiers) {
            EntreeArchive e;
            e.date = f.date;
            e.chemin = std::move(f.chemin);
            e.index = liste.entrees.size();
            e.dossier = f.dossier;
            e.taille = f.dossier ? 0 : f.taille;
            e.taille_compressee = e.taille;
            liste.entrees.push_back(std::move(e));
        }
        return {};
    }

    Resultat extraire(const ListeArchive& liste, const Selection& selection, RecepteurEntrees& recepteur,
                      ControleTache& controle) const override {
        auto source = ouvrir_volumes(liste.volumes);
        if (!source) return std::unexpected(source.error());
        Flux& flux = **source;
        auto fichiers = lire_volume_iso(flux, liste.taille);
        if (!fichiers) return std::unexpected(fichiers.error());
        for (std::uint64_t j = 0; j < fichiers->size(); ++j) {
            if (!est_selectionne(selection, j)) continue;
            if (j >= liste.entrees.size()) return {};
            if (auto v = verifier_pause_annulation(controle); !v) return v;
            const FichierIso& f = (*fichiers)[j];
            const EntreeArchive& e = liste.entrees[j];
            if (f.dossier) {
                LecteurVide vide;
                if (auto r = copier_entree(e, vide, recepteur, controle); !r) return r;
                continue;
            }
            const std::uint64_t debut = static_cast<std::uint64_t>(f.secteur) * taille_bloc_iso;
            if (debut + f.taille > liste.taille) {
                if (auto r = signaler_echec_entree(e, Tronquee{}, recepteur); !r) return r;
                continue;
            }
            if (auto p = aller_a(flux, debut); !p) return std::unexpected(erreur_archive_depuis_es(p.error()));
            LecteurBorne borne(flux, f.taille);
            LecteurTroncature tronc(borne);
            if (auto r = copier_entree(e, tronc, recepteur, controle); !r) return r;
        }
        return {};
    }
};

} // namespace

const LecteurFormat* lecteur_iso() {
    static const LecteurFormatIso lecteur;
    return &lecteur;
}

} // namespace zizuze::archives
