#include "archives_coeur/7z/format.hpp"
#include "archives_coeur/base/rappels.hpp"
#include "archives_coeur/7z/decodeur.hpp"
#include "archives_coeur/7z/entete.hpp"
#include "archives_coeur/base/texte.hpp"
#include "archives_coeur/base/volumes.hpp"

#include <libdeflate.h>

#include <set>

namespace zizuze::archives {
namespace {

using sz::ErreurSz;

EntreeArchive entree_de(const sz::Archive& a, std::size_t i) {
    const sz::Fichier& f = a.fichiers[i];
    EntreeArchive e;
    if (f.mtime && *f.mtime != 0)
        e.date = static_cast<std::int64_t>(*f.mtime / 10'000'000ULL) - 11'644'473'600LL;
    e.chemin = f.nom;
    e.index = i;
    e.taille = f.taille;
    e.dossier = f.repertoire;
    const bool dans_dossier = f.a_flux && f.dossier && *f.dossier < a.dossiers.size();
    if (!a.solide && dans_dossier) {
        // The folder's packed size, shown on its first file.
        const auto& fichiers = a.fichiers_du_dossier[*f.dossier];
        if (!fichiers.empty() && fichiers.front() == i) {
            const sz::Dossier& d = a.dossiers[*f.dossier];
            for (std::size_t k = 0; k < d.paquets.size(); ++k)
                if (d.premier_paquet + k < a.paquets.size()) e.taille_compressee += a.paquets[d.premier_paquet + k];
        }
    }
    e.chiffree = dans_dossier && a.dossiers[*f.dossier].chiffre;
    e.lien = f.anti || (f.attributs && ((*f.attributs & 0x400) || (*f.attributs & 0xF0008000u) == 0xA0008000u));
    return e;
}

// One file's bytes inside a decoded folder, checked against its CRC at its end (libdeflate's,
// with carry-less multiplies, about twice as fast as zlib's); failures leave as the engine's
// errors carried through the I/O error.
class LecteurFichier7z final : public Lecteur {
public:
    LecteurFichier7z(Lecteur& dossier, const sz::Fichier& f, bool avec_mdp)
        : dossier_(dossier), reste_(f.taille), attendu_(f.crc), avec_mdp_(avec_mdp) {}

    ResultatEs<std::size_t> lire(std::span<std::uint8_t> t) override {
        if (fini_ || t.empty()) return 0;
        if (reste_ == 0) {
            fini_ = true;
            if (attendu_ && crc_ != *attendu_)
                return std::unexpected(convertir(ErreurSz{ErreurSz::Genre::Somme, {}, {}}));
            return 0;
        }
        auto n = dossier_.lire(t.first(static_cast<std::size_t>(std::min<std::uint64_t>(t.size(), reste_))));
        if (!n) {
            if (n.error().genre == GenreEs::Interrompu) return n;
            return std::unexpected(convertir(ErreurSz::depuis_es(n.error())));
        }
        if (*n == 0) return std::unexpected(convertir(ErreurSz::autre("données compressées incomplètes (eof)")));
        crc_ = libdeflate_crc32(crc_, t.data(), *n);
        reste_ -= *n;
        return n;
    }

private:
    ErreurEs convertir(const ErreurSz& e) const { return erreur_archive_vers_es(erreur_7z(e, avec_mdp_)); }

    Lecteur& dossier_;
    std::uint64_t reste_;
    std::optional<std::uint32_t> attendu_;
    bool avec_mdp_;
    std::uint32_t crc_ = 0;
    bool fini_ = false;
};

std::optional<std::vector<std::uint8_t>> mdp_de(const std::optional<std::string>& mdp) {
    if (!mdp || mdp->empty()) return std::nullopt;
    return sz::utf8_vers_utf16le(*mdp);
}

class LecteurFormat7z final : public LecteurFormat {
public:
    Resultat lister(ListeArchive& liste, Flux& flux) const override { return lister_7z(liste, flux); }

    Resultat extraire(const ListeArchive& liste, const Selection& selection, RecepteurEntrees& recepteur,
                      ControleTache& controle) const override {
        const bool avec_mdp = liste.mdp && !liste.mdp->empty();
        auto source = ouvrir_volumes(liste.volumes);
        if (!source) return std::unexpected(source.error());
        Flux& flux = **source;
        sz::CacheCles cles(mdp_7z(liste));
        auto a = sz::lire_archive(flux, cles);
        if (!a) return std::unexpected(erreur_7z(a.error(), avec_mdp));

        const std::size_t n = std::min(liste.entrees.size(), a->fichiers.size());
        std::set<std::uint64_t> blocs;
        for (std::size_t i = 0; i < n; ++i) {
            const EntreeArchive& e = liste.entrees[i];
            if (!est_selectionne(selection, e.index) || e.index >= a->fichiers.size()) continue;
            const sz::Fichier& f = a->fichiers[e.index];
            if (f.a_flux && f.dossier && *f.dossier < a->dossiers.size()) {
                blocs.insert(*f.dossier);
                continue;
            }
            LecteurVide vide;
            if (auto r = copier_entree(e, vide, recepteur, controle); !r) return r;
        }

        ContexteBloc7z contexte;
        contexte.entrees = &liste.entrees;
        contexte.selectionne = [&](std::uint64_t i) { return est_selectionne(selection, liste.entrees[i].index); };
        contexte.recepteur = &recepteur;
        contexte.controle = &controle;
        for (std::uint64_t b : blocs) {
            if (auto v = verifier_pause_annulation(controle); !v) return v;
            std::optional<ErreurArchive> echec;
            contexte.erreur.reset();
            auto lecteur = sz::ouvrir_dossier(flux, *a, static_cast<std::size_t>(b), cles);
            if (!lecteur) {
                echec = erreur_7z(lecteur.error(), avec_mdp);
            } else {
                for (std::uint64_t fi : a->fichiers_du_dossier[b]) {
                    LecteurFichier7z lf(**lecteur, a->fichiers[fi], avec_mdp);
                    auto suite = rappel_entree_7z(contexte, fi, lf);
                    if (!suite) {
                        echec = erreur_archive_depuis_es(suite.error());
                        break;
                    }
                    if (*suite == Suite7z::Arreter) break;
                }
            }
            if (contexte.erreur) return std::unexpected(*contexte.erreur);
            if (!echec) continue;
            const ErreurArchive& e = *echec;
            if (e.est<MotDePasseRequis>() || e.est<VolumeManquant>() || e.est<Annule>() || e.est<EspaceInsuffisant>())
                return std::unexpected(e);
            const ErreurArchive rapport =
                e.est<MotDePasseFaux>() || e.est<Tronquee>() ? e : en_corrompue(e);
            for (std::size_t i = 0; i < n; ++i) {
                const EntreeArchive& x = liste.entrees[i];
                if (!est_selectionne(selection, x.index) || contexte.livres.contains(x.index) || x.index >= a->fichiers.size())
                    continue;
                const sz::Fichier& f = a->fichiers[x.index];
                if (!f.a_flux || f.dossier != b) continue;
                if (auto r = signaler_echec_entree(x, rapport, recepteur); !r) return r;
            }
        }
        return {};
    }
};

} // namespace

ErreurArchive erreur_7z(const ErreurSz& e, bool avec_mdp) {
    using G = ErreurSz::Genre;
    switch (e.genre) {
    case G::Signature: return FormatInconnu{};
    case G::Somme:
        if (avec_mdp) return MotDePasseFaux{};
        return Corrompue{"somme de contrôle"};
    case G::Es: {
        ErreurArchive converti = erreur_archive_depuis_es(e.es);
        if (converti.est<Annule>()) return converti;
        if (e.es.genre == GenreEs::FinInattendue) return Tronquee{};
        if (avec_mdp && e.es.genre == GenreEs::DonneesInvalides) return MotDePasseFaux{};
        return converti;
    }
    case G::Methode: return NonPrisEnCharge{e.message};
    case G::Memoire: return Plafond{"mémoire"};
    case G::MotDePasseRequis: return MotDePasseRequis{};
    case G::MotDePasseDouteux: return MotDePasseFaux{};
    case G::Autre: break;
    }
    const std::string bas = minuscules_ascii(e.message);
    if (bas.find("eof") != std::string::npos || bas.find("end of file") != std::string::npos ||
        bas.find("out of range") != std::string::npos)
        return Tronquee{};
    return Corrompue{e.message};
}

std::optional<std::vector<std::uint8_t>> mdp_7z(const ListeArchive& liste) { return mdp_de(liste.mdp); }

Resultat lister_7z(ListeArchive& liste, Flux& flux) {
    const bool avec_mdp = liste.mdp && !liste.mdp->empty();
    sz::CacheCles cles(mdp_7z(liste));
    auto a = sz::lire_archive(flux, cles);
    if (!a) return std::unexpected(erreur_7z(a.error(), avec_mdp));
    // Reading the header without a password would fail for want of one exactly when the
    // header itself is encrypted: the flag says it without a second read.
    liste.noms_chiffres = avec_mdp && a->entete_chiffre;
    liste.solide = a->solide;
    liste.entrees.reserve(a->fichiers.size());
    for (std::size_t i = 0; i < a->fichiers.size(); ++i) liste.entrees.push_back(entree_de(*a, i));
    return {};
}

const LecteurFormat* lecteur_7z() {
    static const LecteurFormat7z lecteur;
    return &lecteur;
}

} // namespace zizuze::archives
