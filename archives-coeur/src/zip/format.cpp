#include "archives_coeur/zip/format.hpp"
#include "archives_coeur/base/controle.hpp"
#include "archives_coeur/format.hpp"
#include "archives_coeur/base/texte.hpp"
#include "archives_coeur/base/volumes.hpp"
#include "archives_coeur/zip/noms.hpp"

#include <fmt/format.h>

#include <cctype>
#include <sys/stat.h>

namespace zizuze::archives {
namespace fs = std::filesystem;
namespace {

bool fichier_existe(const fs::path& p) {
    std::error_code ec;
    return fs::is_regular_file(p, ec);
}

std::uint64_t taille_de(const fs::path& p) {
    struct stat st{};
    return ::stat(p.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

std::vector<std::uint64_t> debuts_de(const std::vector<fs::path>& volumes) {
    std::vector<std::uint64_t> d;
    std::uint64_t somme = 0;
    for (const auto& v : volumes) {
        d.push_back(somme);
        somme += taille_de(v);
    }
    return d;
}

// What tells a piece rewritten or replaced since it was listed.
struct IdentitePiece {
    dev_t appareil = 0;
    ino_t inode = 0;
    off_t taille = 0;
    std::int64_t modifie_s = 0, modifie_ns = 0, change_s = 0, change_ns = 0;
    bool operator==(const IdentitePiece&) const = default;
};

// Taken once the pieces are open: a piece replaced afterwards no longer matches.
std::optional<std::vector<IdentitePiece>> identites_de(const std::vector<fs::path>& volumes) {
    std::vector<IdentitePiece> r;
    r.reserve(volumes.size());
    for (const auto& v : volumes) {
        struct stat st{};
        if (::stat(v.c_str(), &st) != 0) return std::nullopt;
        r.push_back({st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec, st.st_ctim.tv_sec,
                     st.st_ctim.tv_nsec});
    }
    return r;
}

// The central directory as the listing read it, for the extraction of the same pieces.
class RepertoireZip final : public EtatFormat {
public:
    RepertoireZip(ArchiveZip a, std::vector<IdentitePiece> p) : archive(std::move(a)), pieces(std::move(p)) {}
    const ArchiveZip archive;
    const std::vector<IdentitePiece> pieces;
};

EntreeArchive entree_de(const EnregistrementZip& z, std::uint64_t index) {
    EntreeArchive e;
    e.chemin = z.nom_unicode ? decoder_nom_zip(*z.nom_unicode, true) : decoder_nom_zip(z.nom, z.utf8());
    e.index = index;
    e.taille = z.taille;
    e.taille_compressee = z.taille_compressee;
    e.date = date_dos(z.date, z.heure);
    // Some writers mark folders by their attributes only, without a trailing slash.
    const bool dossier_unix = z.mode_unix && (*z.mode_unix & 0xF000) == 0x4000;
    e.dossier = (!z.nom.empty() && (z.nom.back() == '/' || z.nom.back() == '\\')) ||
                (z.mode_unix ? dossier_unix : z.attribut_dossier);
    e.chiffree = z.chiffre();
    e.lien = z.mode_unix && (*z.mode_unix & 0xF000) == 0xA000;
    return e;
}

class LecteurFormatZip final : public LecteurFormat {
public:
    Resultat lister(ListeArchive& liste, Flux& flux) const override { return lister_zip(liste, flux); }

    Resultat extraire(const ListeArchive& liste, const Selection& selection, RecepteurEntrees& recepteur,
                      ControleTache& controle) const override {
        auto source = ouvrir_volumes(liste.volumes);
        if (!source) return std::unexpected(source.error());
        Flux& flux = **source;
        // The listing's directory while the pieces are those it was read from; else read again.
        const ArchiveZip* archive = nullptr;
        std::optional<ArchiveZip> relue;
        if (const auto* lu = dynamic_cast<const RepertoireZip*>(liste.etat_format.get());
            lu && identites_de(liste.volumes) == lu->pieces) {
            archive = &lu->archive;
        } else {
            auto a = ArchiveZip::ouvrir(flux, debuts_de(liste.volumes));
            if (!a) return std::unexpected(erreur_zip(a.error(), false));
            archive = &relue.emplace(std::move(*a));
        }
        const std::size_t n = std::min(archive->entrees().size(), liste.entrees.size());
        for (std::size_t i = 0; i < n; ++i) {
            if (!est_selectionne(selection, i)) continue;
            if (auto v = verifier_pause_annulation(controle); !v) return v;
            const EntreeArchive& e = liste.entrees[i];
            if (e.dossier) {
                LecteurVide vide;
                if (auto r = copier_entree(e, vide, recepteur, controle); !r) return r;
                continue;
            }
            if (e.chiffree && !liste.mdp) {
                if (auto r = signaler_echec_entree(e, MotDePasseRequis{}, recepteur); !r) return r;
                continue;
            }
            auto lecteur = archive->ouvrir_entree(flux, i, e.chiffree ? liste.mdp : std::nullopt);
            if (!lecteur) {
                if (auto r = signaler_echec_entree(e, erreur_zip(lecteur.error(), e.chiffree), recepteur); !r) return r;
                continue;
            }
            LecteurConversion conv(**lecteur, e.chiffree);
            if (auto r = copier_entree(e, conv, recepteur, controle); !r) return r;
        }
        return {};
    }

private:
    // Turns the entry reader's failures into the engine's, carried through the I/O error.
    class LecteurConversion final : public Lecteur {
    public:
        LecteurConversion(Lecteur& source, bool chiffre) : source_(source), chiffre_(chiffre) {}
        ResultatEs<std::size_t> lire(std::span<std::uint8_t> t) override {
            auto n = source_.lire(t);
            if (n) return n;
            if (n.error().genre == GenreEs::Interrompu && n.error().texte() != marqueur_annulation) return n;
            return std::unexpected(erreur_archive_vers_es(erreur_zip_es(n.error(), chiffre_)));
        }

    private:
        Lecteur& source_;
        bool chiffre_;
    };
};

bool extension_zip_disque(std::string_view ext, unsigned& numero) {
    // ".z01" ... ".z99", ".z100"...
    if (ext.size() < 4 || ext[0] != '.' || (ext[1] != 'z' && ext[1] != 'Z')) return false;
    numero = 0;
    for (char c : ext.substr(2)) {
        if (!std::isdigit(static_cast<unsigned char>(c))) return false;
        numero = numero * 10 + static_cast<unsigned>(c - '0');
        if (numero > 65535) return false;
    }
    return numero >= 1;
}

} // namespace

ErreurArchive erreur_zip_es(const ErreurEs& e, bool chiffre) {
    const std::string texte = e.texte();
    if (texte.find("Invalid checksum") != std::string::npos) {
        if (chiffre) return MotDePasseFaux{};
        return Corrompue{"somme de contrôle"};
    }
    if (chiffre && e.genre == GenreEs::DonneesInvalides && minuscules_ascii(texte).find("password") != std::string::npos)
        return MotDePasseFaux{};
    return erreur_archive_depuis_es(e);
}

ErreurArchive erreur_zip(const ErreurZip& e, bool chiffre) {
    using G = ErreurZip::Genre;
    switch (e.genre) {
    case G::Es: return erreur_zip_es(e.es, chiffre);
    case G::Invalide: {
        std::string bas = minuscules_ascii(e.message);
        if (bas.find("end of central directory") != std::string::npos || bas.find("eocd") != std::string::npos)
            return Tronquee{};
        return Corrompue{e.message};
    }
    case G::NonSupportee:
        if (minuscules_ascii(e.message).find("password") != std::string::npos) return MotDePasseRequis{};
        return NonPrisEnCharge{e.message};
    case G::Introuvable: return Corrompue{"entrée introuvable"};
    case G::MotDePasse:
        if (chiffre) return MotDePasseFaux{};
        return MotDePasseRequis{};
    case G::Methode: return NonPrisEnCharge{fmt::format("méthode {}", e.methode)};
    case G::Autre: break;
    }
    return Corrompue{e.message};
}

std::expected<std::vector<fs::path>, ErreurArchive> parties_zip_par_disque(const fs::path& chemin) {
    const std::string nom = chemin.filename().string();
    const auto point = nom.rfind('.');
    if (point == std::string::npos || point == 0) return std::vector<fs::path>{};
    const std::string racine = nom.substr(0, point);
    const std::string ext = nom.substr(point);
    unsigned numero = 0;
    const bool partie = extension_zip_disque(ext, numero);
    const bool derniere = minuscules_ascii(ext) == ".zip";
    if (!partie && !derniere) return std::vector<fs::path>{};
    const fs::path dossier = chemin.parent_path();
    auto nom_partie = [&](unsigned n) -> std::optional<fs::path> {
        for (const char* z : {".z", ".Z"}) {
            fs::path p = dossier / fmt::format("{}{}{:02}", racine, z, n);
            if (fichier_existe(p)) return p;
        }
        return std::nullopt;
    };
    std::vector<fs::path> parties;
    for (unsigned n = 1; n <= 65535; ++n) {
        auto p = nom_partie(n);
        if (!p) break;
        parties.push_back(*p);
    }
    if (parties.empty()) return std::vector<fs::path>{};
    std::optional<fs::path> fin;
    for (const char* z : {".zip", ".ZIP"})
        if (fichier_existe(dossier / (racine + z))) {
            fin = dossier / (racine + z);
            break;
        }
    if (!fin) return std::unexpected(VolumeManquant{racine + ".zip"});
    parties.push_back(*fin);
    return parties;
}

Resultat lister_zip(ListeArchive& liste, Flux& flux) {
    std::unique_ptr<Flux> joint;
    Flux* lu = &flux;
    std::vector<std::uint64_t> debuts = debuts_de(liste.volumes);
    if (liste.volumes.size() == 1) {
        // A set split by disk: all its parts joined, in disk order.
        auto parties = parties_zip_par_disque(liste.chemin);
        if (!parties) return std::unexpected(parties.error());
        if (parties->size() >= 2) {
            auto j = ouvrir_volumes(*parties);
            if (!j) return std::unexpected(j.error());
            joint = std::move(*j);
            lu = joint.get();
            liste.volumes = *parties;
            debuts = debuts_de(liste.volumes);
            liste.taille = 0;
            for (const auto& p : liste.volumes) liste.taille += taille_de(p);
        }
    }
    auto pieces = identites_de(liste.volumes);
    auto archive = ArchiveZip::ouvrir(*lu, debuts);
    if (!archive) return std::unexpected(erreur_zip(archive.error(), false));
    liste.doublons = archive->enregistrements() > archive->entrees().size();
    if (!archive->commentaire().empty()) liste.commentaire = decoder_nom_zip(archive->commentaire(), false);
    liste.entrees.reserve(archive->entrees().size());
    for (std::size_t i = 0; i < archive->entrees().size(); ++i)
        liste.entrees.push_back(entree_de(archive->entrees()[i], i));
    if (pieces) {
        // The names are in the listing already; the rest is what reading an entry needs.
        archive->oublier_noms();
        liste.etat_format = std::make_shared<const RepertoireZip>(std::move(*archive), std::move(*pieces));
    }
    return {};
}

const LecteurFormat* lecteur_zip() {
    static const LecteurFormatZip lecteur;
    return &lecteur;
}

} // namespace zizuze::archives
