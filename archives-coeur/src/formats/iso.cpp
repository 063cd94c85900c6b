// Disc images: listed and extracted with our own ISO 9660 reader; each file is copied straight
// from its extent, or decompressed from it when zisofs stored it compressed. Rock Ridge links
// are listed as links (never written).
#include "archives_coeur/format.hpp"
#include "archives_coeur/formats/iso_volume.hpp"
#include "archives_coeur/formats/iso_zisofs.hpp"
#include "archives_coeur/base/lecteur_borne.hpp"
#include "archives_coeur/base/volumes.hpp"

#include <algorithm>
#include <optional>

namespace zizuze::archives {
namespace {

// A file's extents read one after the other as one stream.
class LecteurEtendues final : public Lecteur {
public:
    LecteurEtendues(Flux& flux, const std::vector<EtendueIso>& etendues) : flux_(flux), etendues_(etendues) {}
    ResultatEs<std::size_t> lire(std::span<std::uint8_t> t) override {
        while (!borne_ || borne_->reste() == 0) {
            if (suivante_ == etendues_.size() || t.empty()) return 0;
            const EtendueIso& e = etendues_[suivante_++];
            if (auto p = aller_a(flux_, static_cast<std::uint64_t>(e.secteur) * taille_bloc_iso); !p)
                return std::unexpected(p.error());
            borne_.emplace(flux_, e.taille);
        }
        return borne_->lire(t);
    }

private:
    Flux& flux_;
    const std::vector<EtendueIso>& etendues_;
    std::size_t suivante_ = 0;
    std::optional<LecteurBorne> borne_;
};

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
            e.lien = f.lien;
            e.taille = f.dossier || f.lien ? 0 : f.zisofs ? f.zisofs->taille : f.taille;
            e.taille_compressee = f.dossier || f.lien ? 0 : f.taille;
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
            if (f.dossier || f.lien) {
                LecteurVide vide;
                if (auto r = copier_entree(e, vide, recepteur, controle); !r) return r;
                continue;
            }
            const bool dehors = std::any_of(f.etendues.begin(), f.etendues.end(), [&](const EtendueIso& x) {
                return static_cast<std::uint64_t>(x.secteur) * taille_bloc_iso + x.taille > liste.taille;
            });
            if (dehors) {
                if (auto r = signaler_echec_entree(e, Tronquee{}, recepteur); !r) return r;
                continue;
            }
            LecteurEtendues etendues(flux, f.etendues);
            if (f.zisofs) {
                LecteurZisofs zisofs(etendues, f.taille, *f.zisofs);
                LecteurTroncature tronc(zisofs);
                if (auto r = copier_entree(e, tronc, recepteur, controle); !r) return r;
                continue;
            }
            LecteurTroncature tronc(etendues);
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
