// cpio archives, read with our own header reader.
#include "archives_coeur/formats/cpio_entete.hpp"
#include "archives_coeur/format.hpp"
#include "archives_coeur/base/lecteur_borne.hpp"
#include "archives_coeur/base/volumes.hpp"

#include <map>
#include <vector>

namespace zizuze::archives {
namespace {

constexpr std::uint64_t entrees_max = 1000001;

using CleInode = std::pair<std::uint64_t, std::uint64_t>;  // device, inode

// A regular file of the new forms with other names: its data comes with one of them, the
// last for most writers, the first for some.
bool lien_dur(const EnteteCpio& e) {
    return e.longueur_entete == 110 && e.liens > 1 && (e.mode & 0xF000) == 0x8000;
}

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
        // Earlier names of hard links take the size of the data that comes with the last.
        std::map<CleInode, std::vector<std::size_t>> sans_donnees;
        std::map<CleInode, std::uint64_t> tailles_vues;  // data that came with an earlier name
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
                if (lien_dur(e)) {
                    const CleInode cle{e.appareil, e.inode};
                    if (e.taille == 0) {
                        if (auto vu = tailles_vues.find(cle); vu != tailles_vues.end())
                            liste.entrees.back().taille = liste.entrees.back().taille_compressee = vu->second;
                        else
                            sans_donnees[cle].push_back(liste.entrees.size() - 1);
                    } else {
                        if (auto it = sans_donnees.find(cle); it != sans_donnees.end()) {
                            for (std::size_t k : it->second)
                                liste.entrees[k].taille = liste.entrees[k].taille_compressee = e.taille;
                            sans_donnees.erase(it);
                        }
                        tailles_vues[cle] = e.taille;
                    }
                }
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
        // Selected earlier names of hard links, given the data once it comes.
        std::map<CleInode, std::vector<std::uint64_t>> en_attente;
        struct Donnees {
            std::uint64_t debut, taille;
        };
        std::map<CleInode, Donnees> donnees_vues;  // data that came with an earlier name
        for (std::uint64_t n = 0;;) {
            auto h = lire_entete_cpio(flux);
            if (!h) return std::unexpected(h.error());
            if (!*h) break;
            if (auto v = verifier_pause_annulation(controle); !v) return v;
            const EnteteCpio& e = **h;
            if (e.nom != "." && n > *haut && en_attente.empty()) return {};
            const CleInode cle{e.appareil, e.inode};
            std::uint64_t lu = 0;
            if (lien_dur(e) && e.taille > 0) {
                auto ici = flux.positionner(Origine::Courant, 0);
                if (!ici) return std::unexpected(erreur_archive_depuis_es(ici.error()));
                donnees_vues[cle] = {*ici, e.taille};
            }
            if (e.nom != "." && est_selectionne(selection, n) && n < liste.entrees.size()) {
                const EntreeArchive& entree = liste.entrees[n];
                const auto vu = lien_dur(e) && e.taille == 0 ? donnees_vues.find(cle) : donnees_vues.end();
                if (vu != donnees_vues.end()) {
                    // A later name of data already passed: read it again from where it lay.
                    auto ici = flux.positionner(Origine::Courant, 0);
                    if (!ici) return std::unexpected(erreur_archive_depuis_es(ici.error()));
                    if (auto p = aller_a(flux, vu->second.debut); !p) return std::unexpected(erreur_archive_depuis_es(p.error()));
                    LecteurBorne borne(flux, vu->second.taille);
                    LecteurTroncature tronc(borne);
                    if (auto r = copier_entree(entree, tronc, recepteur, controle); !r) return r;
                    if (auto p = aller_a(flux, *ici); !p) return std::unexpected(erreur_archive_depuis_es(p.error()));
                } else if (lien_dur(e) && e.taille == 0) {
                    en_attente[cle].push_back(n);
                } else {
                    // A symbolic link's target is stored as data; it is not the entry's content.
                    const std::uint64_t limite = entree.lien || entree.dossier ? 0 : e.taille;
                    LecteurBorne borne(flux, limite);
                    LecteurTroncature tronc(borne);
                    if (auto r = copier_entree(entree, tronc, recepteur, controle); !r) return r;
                    lu = limite - borne.reste();
                }
            }
            if (auto it = en_attente.find(cle); it != en_attente.end() && lien_dur(e) && e.taille > 0) {
                auto ici = flux.positionner(Origine::Courant, 0);
                if (!ici) return std::unexpected(erreur_archive_depuis_es(ici.error()));
                const std::uint64_t debut = *ici - lu;
                for (std::uint64_t k : it->second) {
                    if (auto p = aller_a(flux, debut); !p) return std::unexpected(erreur_archive_depuis_es(p.error()));
                    LecteurBorne borne(flux, e.taille);
                    LecteurTroncature tronc(borne);
                    if (auto r = copier_entree(liste.entrees[k], tronc, recepteur, controle); !r) return r;
                }
                en_attente.erase(it);
                if (auto p = aller_a(flux, debut + e.taille); !p) return std::unexpected(erreur_archive_depuis_es(p.error()));
                lu = e.taille;
            }
            // What the copy left of the data, then its padding.
            std::uint64_t reste = e.taille - lu;
            if (e.alignement >= 2 && e.taille % e.alignement != 0) reste += e.alignement - e.taille % e.alignement;
            if (auto r = avancer(flux, reste); !r) return std::unexpected(erreur_archive_depuis_es(r.error()));
            if (e.nom != ".") ++n;
        }
        // Links whose data never came are empty files.
        for (const auto& [cle, indices] : en_attente)
            for (std::uint64_t k : indices) {
                LecteurVide vide;
                if (auto r = copier_entree(liste.entrees[k], vide, recepteur, controle); !r) return r;
            }
        return {};
    }
};

} // namespace

const LecteurFormat* lecteur_cpio() {
    static const LecteurFormatCpio lecteur;
    return &lecteur;
}

} // namespace zizuze::archives
