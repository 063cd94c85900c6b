// cpio archives, read with our own header reader.
#include "archives_coeur/cpio_entete.hpp"
#include "archives_coeur/format.hpp"
#include "archives_coeur/lecteur_borne.hpp"
#include "archives_coeur/volumes.hpp"

namespace zizuze::archives {
namespace {

constexpr std::uint64_t entrees_max = 1000001;

std::string sans_point_barre(std::string nom) {
    std::size_t i = 0;
    while (nom.compare(i, 2, "./") == 0) i += 2;
    return nom.substr(i);
}

class LecteurFormatCpio final : public LecteurFormat {
public:
    Resultat lister(ListeArchive& liste, Flux& flux) const override {
        auto fin = flux.positionner(Origine::Fin, 0);
        if (!fin) return std::unexpected(erreur_archive_depuis_es(fin.error()));
        if (auto r = flux.positionner(Origine::Debut, 0); !r) return std::unexpected(erreur_archive_depuis_es(r.error()));
        for (;;) {
            auto h = lire_entete_cpio(flux);
            if (!h) return std::unexpected(h.error());
            if (!*h) return {};
            auto ici = flux.positionner(Origine::Courant, 0);
            if (!ici) return std::unexpected(erreur_archive_depuis_es(ici.error()));
            if ((*h)->taille > *fin || *ici > *fin - (*h)->taille) return std::unexpected(Tronquee{});
            const EnteteCpio& e = **h;
            if (e.nom != ".") {
                EntreeArchive entree;
                entree.chemin = sans_point_barre(e.nom);
                entree.index = liste.entrees.size();
                entree.date = static_cast<std::int64_t>(std::min<std::uint64_t>(e.mtime, INT64_MAX));
                const std::uint32_t type = e.mode & 0xF000;
                entree.dossier = type == 0x4000;
                entree.lien = type != 0x8000 && type != 0x4000 && type != 0;
                entree.taille = entree.dossier ? 0 : e.taille;
                entree.taille_compressee = entree.taille;
                liste.entrees.push_back(std::move(entree));
            }
            if (auto r = sauter_donnees_cpio(flux, e.taille, e.alignement); !r) return r;
            if (liste.entrees.size() >= entrees_max) return {};
        }
    }

    Resultat extraire(const ListeArchive& liste, const Selection& selection, RecepteurEntrees& recepteur,
                      ControleTache& controle) const override {
        auto source = ouvrir_volumes(liste.volumes);
        if (!source) return std::unexpected(source.error());
        Flux& flux = **source;
        const auto haut = plus_haut_selectionne(selection, liste.entrees.size());
        if (!haut) return {};
        for (std::uint64_t n = 0;;) {
            auto h = lire_entete_cpio(flux);
            if (!h) return std::unexpected(h.error());
            if (!*h) return {};
            if (auto v = verifier_pause_annulation(controle); !v) return v;
            const EnteteCpio& e = **h;
            if (e.nom != "." && n > *haut) return {};
            std::uint64_t lu = 0;
            if (e.nom != "." && est_selectionne(selection, n) && n < liste.entrees.size()) {
                const EntreeArchive& entree = liste.entrees[n];
                // A symbolic link's target is stored as data; it is not the entry's content.
                const std::uint64_t limite = entree.lien || entree.dossier ? 0 : e.taille;
                LecteurBorne borne(flux, limite);
                LecteurTroncature tronc(borne);
                if (auto r = copier_entree(entree, tronc, recepteur, controle); !r) return r;
                lu = limite - borne.reste();
            }
            // What the copy left of the data, then its padding.
            std::uint64_t reste = e.taille - lu;
            if (e.alignement >= 2 && e.taille % e.alignement != 0) reste += e.alignement - e.taille % e.alignement;
            if (auto r = avancer(flux, reste); !r) return std::unexpected(erreur_archive_depuis_es(r.error()));
            if (e.nom != ".") ++n;
        }
    }
};

} // namespace

const LecteurFormat* lecteur_cpio() {
    static const LecteurFormatCpio lecteur;
    return &lecteur;
}

} // namespace zizuze::archives
