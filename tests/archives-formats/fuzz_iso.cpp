// Hostile bytes for our ISO 9660 reader: the walk must end, bounded, without a crash, and
// every file it lists must read within its declared length.
#include "archives_coeur/formats/iso_volume.hpp"
#include "archives_coeur/formats/iso_zisofs.hpp"
#include "archives_coeur/base/lecteur_borne.hpp"

#include <vector>

using namespace zizuze::archives;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille) {
    FluxMemoire flux({donnees, taille});
    auto fichiers = lire_volume_iso(flux, taille);
    if (!fichiers) return 0;
    std::vector<std::uint8_t> tampon(4096);
    for (const auto& f : *fichiers) {
        if (f.dossier) continue;
        std::uint64_t lu = 0, somme = 0;
        for (const auto& e : f.etendues) somme += e.taille;
        bool dedans = true;
        for (const auto& e : f.etendues) {
            std::uint64_t debut = static_cast<std::uint64_t>(e.secteur) * taille_bloc_iso;
            if (debut + e.taille > taille || !flux.positionner(Origine::Debut, static_cast<std::int64_t>(debut))) {
                dedans = false;
                break;
            }
            LecteurBorne b(flux, e.taille);
            for (;;) {
                auto n = b.lire(tampon);
                if (!n || *n == 0) break;
                lu += *n;
            }
        }
        if (somme != f.taille) __builtin_trap();
        if (dedans && lu != f.taille) __builtin_trap();
        // A zisofs file decodes from its first extent to at most its declared size.
        if (dedans && f.zisofs && !f.etendues.empty()) {
            const auto& e = f.etendues.front();
            if (!flux.positionner(Origine::Debut, static_cast<std::int64_t>(e.secteur) * taille_bloc_iso)) continue;
            LecteurBorne b(flux, e.taille);
            LecteurZisofs z(b, e.taille, *f.zisofs);
            std::uint64_t rendu = 0;
            for (int i = 0; i < 4096; ++i) {
                auto n = z.lire(tampon);
                if (!n || *n == 0) break;
                rendu += *n;
            }
            if (rendu > f.zisofs->taille) __builtin_trap();
        }
    }
    return 0;
}
