#include "archives_coeur/formats/tar.hpp"
#include "archives_coeur/anticipation.hpp"
#include "archives_coeur/base/budget_liste.hpp"
#include "archives_coeur/base/controle.hpp"
#include "archives_coeur/compression/decompression.hpp"
#include "archives_coeur/detection.hpp"
#include "archives_coeur/format.hpp"
#include "archives_coeur/risques.hpp"
#include "archives_coeur/base/texte.hpp"
#include "archives_coeur/base/volumes.hpp"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cerrno>
#include <vector>

namespace zizuze::archives {
namespace {

std::optional<CompressionFlux> compression_du_format(FormatArchive f) {
    auto c = static_cast<int>(f);
    if (c < 4 || c > 11) return std::nullopt;
    return static_cast<CompressionFlux>((c - 4) % 4);
}

// The platform's tar reader over one of our readers. Reader failures are kept so that
// cancellation, truncation and damaged compressed data keep their meaning. With a control
// record, every chunk read waits out a pause and stops on a cancel, also while the reader
// skips members nobody asked for.
class LecteurTarPlateforme {
public:
    explicit LecteurTarPlateforme(Lecteur& source, const ControleTache* controle = nullptr)
        : source_(source), controle_(controle), tampon_(taille_morceau) {
        a_ = archive_read_new();
        if (!a_) return;
        archive_read_support_format_tar(a_);
        ouvert_ = archive_read_open(a_, this, nullptr, &LecteurTarPlateforme::lire_rappel, nullptr) == ARCHIVE_OK;
    }
    ~LecteurTarPlateforme() {
        if (a_) archive_read_free(a_);
    }
    LecteurTarPlateforme(const LecteurTarPlateforme&) = delete;
    LecteurTarPlateforme& operator=(const LecteurTarPlateforme&) = delete;

    // The next entry, nullptr at the end of the archive, or the classified failure.
    std::expected<archive_entry*, ErreurArchive> suivante() {
        if (!a_) return std::unexpected(Es{ErreurEs::simple(GenreEs::Autre, "lecteur tar indisponible")});
        if (!ouvert_) return std::unexpected(erreur());
        archive_entry* e = nullptr;
        int rc = archive_read_next_header(a_, &e);
        if (rc == ARCHIVE_EOF) return nullptr;
        if (rc == ARCHIVE_OK || rc == ARCHIVE_WARN) return e;
        return std::unexpected(erreur());
    }

    // Reads the current entry's data.
    ResultatEs<std::size_t> lire_donnees(std::span<std::uint8_t> tampon) {
        la_ssize_t n = archive_read_data(a_, tampon.data(), tampon.size());
        if (n >= 0) return static_cast<std::size_t>(n);
        if (erreur_source_) {
            ErreurEs e = std::move(*erreur_source_);
            erreur_source_.reset();
            return std::unexpected(std::move(e));
        }
        ErreurArchive ea = erreur();
        if (ea.est<Tronquee>()) return std::unexpected(ErreurEs::simple(GenreEs::FinInattendue, "tronquée"));
        return std::unexpected(erreur_archive_vers_es(std::move(ea)));
    }

    // Reads the decompressed stream to its end once the tar has ended, so that a checksum
    // kept at the end of a compressed block or member is verified too.
    Resultat finir_flux() {
        for (;;) {
            if (controle_)
                if (auto v = verifier_pause_annulation(*controle_); !v) return v;
            auto n = source_.lire(tampon_);
            if (!n) {
                if (n.error().genre == GenreEs::Interrompu && n.error().texte() != marqueur_annulation) continue;
                return std::unexpected(classer_erreur_lecture(n.error()));
            }
            if (*n == 0) return {};
        }
    }

private:
    static la_ssize_t lire_rappel(archive* a, void* ctx, const void** bloc) {
        auto* moi = static_cast<LecteurTarPlateforme*>(ctx);
        if (moi->controle_ && !verifier_pause_annulation(*moi->controle_)) {
            moi->erreur_source_ = erreur_annulation();
            archive_set_error(a, ECANCELED, "%s", std::string(marqueur_annulation).c_str());
            return -1;
        }
        for (;;) {
            auto n = moi->source_.lire(moi->tampon_);
            if (n) {
                *bloc = moi->tampon_.data();
                return static_cast<la_ssize_t>(*n);
            }
            if (n.error().genre == GenreEs::Interrompu && n.error().texte() != marqueur_annulation) continue;
            archive_set_error(a, EIO, "%s", n.error().texte().c_str());
            moi->erreur_source_ = n.error();
            return -1;
        }
    }

    ErreurArchive erreur() {
        if (erreur_source_) {
            ErreurEs e = std::move(*erreur_source_);
            erreur_source_.reset();
            return classer_erreur_lecture(std::move(e));
        }
        const char* m = a_ ? archive_error_string(a_) : nullptr;
        std::string message = m ? m : "archive tar illisible";
        std::string bas = minuscules_ascii(message);
        if (bas.find("truncat") != std::string::npos || bas.find("unexpected end") != std::string::npos ||
            bas.find("eof") != std::string::npos)
            return Tronquee{};
        return Corrompue{"tar : " + message};
    }

    Lecteur& source_;
    const ControleTache* controle_;
    TamponBrut tampon_;
    archive* a_ = nullptr;
    bool ouvert_ = false;
    std::optional<ErreurEs> erreur_source_;
};

// The current tar entry's content as a reader, checked against its declared size: a sparse
// entry is completed with its trailing hole (a file made only of holes yields no data at
// all), any other short entry is an unexpected end.
class LecteurEntreeTar final : public Lecteur {
public:
    LecteurEntreeTar(LecteurTarPlateforme& tar, archive_entry* e)
        : tar_(tar),
          attendu_(archive_entry_size_is_set(e) && archive_entry_size(e) > 0 ? static_cast<std::uint64_t>(archive_entry_size(e)) : 0),
          creux_(archive_entry_sparse_count(e) > 0) {}
    ResultatEs<std::size_t> lire(std::span<std::uint8_t> tampon) override {
        if (tampon.empty()) return 0;
        if (!fin_donnees_) {
            auto n = tar_.lire_donnees(tampon);
            if (!n || *n > 0) {
                if (n) lu_ += *n;
                return n;
            }
            fin_donnees_ = true;
        }
        if (lu_ >= attendu_) return 0;
        if (!creux_) return std::unexpected(ErreurEs::simple(GenreEs::FinInattendue, "tronquée"));
        const auto k = static_cast<std::size_t>(std::min<std::uint64_t>(tampon.size(), attendu_ - lu_));
        std::fill_n(tampon.begin(), k, std::uint8_t{0});
        lu_ += k;
        return k;
    }

private:
    LecteurTarPlateforme& tar_;
    std::uint64_t attendu_, lu_ = 0;
    bool creux_, fin_donnees_ = false;
};

// A name that is not UTF-8 keeps its bytes: two names that differ in one of them stay two,
// and each is extracted under its own name. Listings turn them into text.
std::string chemin_entree(archive_entry* e) {
    const char* p = archive_entry_pathname_utf8(e);
    if (!p) p = archive_entry_pathname(e);
    return p ? p : "";
}

EntreeArchive entree_de(archive_entry* e, std::uint64_t index) {
    EntreeArchive r;
    if (archive_entry_mtime_is_set(e)) r.date = static_cast<std::int64_t>(archive_entry_mtime(e));
    r.chemin = chemin_entree(e);
    r.index = index;
    auto type = archive_entry_filetype(e);
    r.dossier = type == AE_IFDIR;
    bool lien_dur = archive_entry_hardlink(e) != nullptr;
    r.lien = lien_dur || (type != AE_IFREG && type != AE_IFDIR);
    if (!r.dossier && archive_entry_size_is_set(e) && archive_entry_size(e) > 0)
        r.taille = static_cast<std::uint64_t>(archive_entry_size(e));
    return r;
}

// Decompression runs ahead on a thread of its own while entries are written.
std::unique_ptr<Lecteur> anticiper(FormatArchive format, std::unique_ptr<Lecteur> flux) {
    if (!compression_du_format(format)) return flux;
    return std::make_unique<LecteurAnticipe>(std::move(flux));
}

class LecteurFormatTar final : public LecteurFormat {
public:
    Resultat lister(ListeArchive& liste, Flux& flux) const override {
        if (liste.format == FormatArchive::Tar ||
            (static_cast<int>(liste.format) >= 4 && static_cast<int>(liste.format) <= 7))
            return lister_tar(liste, flux);
        auto c = compression_du_format(liste.format);
        if (!c) return std::unexpected(NonPrisEnCharge{std::string(libelle_format(liste.format))});
        return lister_flux_seul(liste, flux, *c, liste.chemin.filename().string());
    }

    Resultat extraire(const ListeArchive& liste, const Selection& selection, RecepteurEntrees& recepteur,
                      ControleTache& controle) const override {
        int code = static_cast<int>(liste.format);
        if (code >= 8) return extraire_flux_seul(liste, selection, recepteur, controle);
        return extraire_tar(liste, selection, recepteur, controle);
    }

private:
    // A stream that declares no size: its tar's size is estimated from how much the bytes
    // decoded so far took of the compressed file.
    struct Estimation {
        std::uint64_t taille_fichier = 0;
        std::atomic<std::uint64_t> compresses{0}, decompresses{0};
        std::uint64_t total() const {
            const std::uint64_t c = compresses.load(std::memory_order_relaxed);
            const std::uint64_t d = decompresses.load(std::memory_order_relaxed);
            if (c == 0) return taille_fichier;
            return static_cast<std::uint64_t>(static_cast<unsigned __int128>(d) * taille_fichier / c);
        }
    };

    // Counts what goes through it (the decoding thread's side of an estimate). The compressed
    // side is handed over in small reads: a decoder takes a whole buffer at once, which for a
    // small archive is most of it, and the estimate would count it decoded.
    class LecteurCompteur final : public Lecteur {
    public:
        static constexpr std::size_t lecture_max = 8192;
        LecteurCompteur(Lecteur& source, std::atomic<std::uint64_t>& n) : source_(source), n_(n), max_(lecture_max) {}
        LecteurCompteur(std::unique_ptr<Lecteur> source, std::atomic<std::uint64_t>& n)
            : tenu_(std::move(source)), source_(*tenu_), n_(n) {}
        ResultatEs<std::size_t> lire(std::span<std::uint8_t> t) override {
            auto n = source_.lire(t.first(std::min(t.size(), max_)));
            if (n) n_.fetch_add(*n, std::memory_order_relaxed);
            return n;
        }

    private:
        std::unique_ptr<Lecteur> tenu_;
        Lecteur& source_;
        std::atomic<std::uint64_t>& n_;
        std::size_t max_ = SIZE_MAX;
    };

    // Adds what it reads to the task's byte count, raising the total when the count passes it
    // (a gzip trailer declares its size modulo 4 GiB), or setting it to the estimate.
    class LecteurCompte final : public Lecteur {
    public:
        LecteurCompte(Lecteur& source, ControleTache& controle, const Estimation* estimation = nullptr)
            : source_(source), controle_(controle), estimation_(estimation) {}
        ResultatEs<std::size_t> lire(std::span<std::uint8_t> t) override {
            auto n = source_.lire(t);
            if (n && *n != 0) {
                const std::uint64_t faits = controle_.octets_faits.fetch_add(*n, std::memory_order_relaxed) + *n;
                if (estimation_) {
                    controle_.octets_total.store(std::max(faits, estimation_->total()), std::memory_order_relaxed);
                    return n;
                }
                std::uint64_t total = controle_.octets_total.load(std::memory_order_relaxed);
                while (faits > total && !controle_.octets_total.compare_exchange_weak(total, faits)) {}
            }
            return n;
        }

    private:
        Lecteur& source_;
        ControleTache& controle_;
        const Estimation* estimation_;
    };

    // Listed archives hand over their listed entries; one read in a single pass (no listing
    // first) makes each entry from its header as it comes, checked like a listed one.
    static Resultat extraire_tar(const ListeArchive& liste, const Selection& selection,
                                 RecepteurEntrees& recepteur, ControleTache& controle) {
        const bool differe = liste.liste_differee;
        const std::uint64_t n_listees = liste.entrees.size();
        std::optional<std::uint64_t> haut;
        if (!differe) {
            if (!selection) {
                if (n_listees > 0) haut = n_listees - 1;
            } else {
                for (auto it = selection->rbegin(); it != selection->rend(); ++it)
                    if (*it < n_listees) { haut = *it; break; }
            }
            if (!haut) return {};
        }
        auto source = ouvrir_volumes(liste.volumes);
        if (!source) return std::unexpected(source.error());
        // Read in one pass, the progress counts the tar's bytes as its reader takes them
        // against the size the stream declares, or else against an estimate from the share of
        // the compressed file decoded so far (the decoding runs ahead: counting the compressed
        // bytes read would reach the end well before the files). Entry contents alone never
        // reach a total that counts headers.
        const bool estime = differe && !liste.taille_declaree.has_value();
        Estimation estimation;
        estimation.taille_fichier = liste.taille;
        if (differe) {
            controle.octets_du_flux.store(true, std::memory_order_relaxed);
            controle.octets_total.store(estime ? liste.taille : *liste.taille_declaree);
        }
        LecteurCompteur compte_brut(**source, estimation.compresses);
        Lecteur& brut = estime ? static_cast<Lecteur&>(compte_brut) : **source;
        auto flux = ouvrir_flux_tar(liste.format, brut);
        if (!flux) return std::unexpected(flux.error());
        if (estime) *flux = std::make_unique<LecteurCompteur>(std::move(*flux), estimation.decompresses);
        auto lecteur = anticiper(liste.format, std::move(*flux));
        LecteurCompte compte_tar_lu(*lecteur, controle, estime ? &estimation : nullptr);
        LecteurTarPlateforme tar(differe ? static_cast<Lecteur&>(compte_tar_lu) : *lecteur, &controle);
        for (std::uint64_t n = 0;; ++n) {
            auto e = tar.suivante();
            if (!e) return std::unexpected(e.error());
            if (!*e) return tar.finir_flux();
            if (auto v = verifier_pause_annulation(controle); !v) return v;
            if (haut && n > *haut) return {};
            if (!est_selectionne(selection, n)) continue;
            if (!differe && n >= n_listees) return {};
            std::optional<EntreeArchive> lue;
            if (differe) {
                lue = entree_de(*e, n);
                analyser_risques_entree(*lue);
            }
            LecteurEntreeTar contenu(tar, *e);
            LecteurTroncature tronc(contenu);
            if (auto r = copier_entree(lue ? *lue : liste.entrees[n], tronc, recepteur, controle); !r) return r;
        }
    }

    static Resultat extraire_flux_seul(const ListeArchive& liste, const Selection& selection,
                                       RecepteurEntrees& recepteur, ControleTache& controle) {
        if (liste.entrees.empty() || !est_selectionne(selection, 0)) return {};
        auto source = ouvrir_volumes(liste.volumes);
        if (!source) return std::unexpected(source.error());
        auto flux = ouvrir_flux_tar(liste.format, **source);
        if (!flux) return std::unexpected(flux.error());
        LecteurTroncature tronc(**flux);
        return copier_entree(liste.entrees[0], tronc, recepteur, controle);
    }
};

// Reader that owns a decompressor and forwards to it (or to the source itself).
class LecteurRelais final : public Lecteur {
public:
    explicit LecteurRelais(Lecteur& source) : source_(source) {}
    ResultatEs<std::size_t> lire(std::span<std::uint8_t> t) override { return source_.lire(t); }

private:
    Lecteur& source_;
};

} // namespace

const LecteurFormat* lecteur_tar() {
    static const LecteurFormatTar lecteur;
    return &lecteur;
}

std::expected<std::unique_ptr<Lecteur>, ErreurArchive> ouvrir_flux_tar(FormatArchive format, Lecteur& source) {
    auto c = compression_du_format(format);
    if (!c) return std::make_unique<LecteurRelais>(source);
    return decompresseur(source, *c);
}

Resultat lister_tar(ListeArchive& liste, Flux& flux) {
    auto lecteur = ouvrir_flux_tar(liste.format, flux);
    if (!lecteur) return std::unexpected(lecteur.error());
    LecteurTarPlateforme tar(**lecteur);
    // A compressed stream can hold far more entries than its size suggests.
    const bool compresse = compression_du_format(liste.format).has_value();
    BudgetListe budget;
    for (std::uint64_t n = 0;; ++n) {
        auto e = tar.suivante();
        if (!e) return std::unexpected(e.error());
        if (!*e) return tar.finir_flux();
        EntreeArchive entree = entree_de(*e, n);
        if (compresse)
            if (auto b = budget.compter(entree.chemin.size()); !b) return b;
        liste.entrees.push_back(std::move(entree));
    }
}

bool contient_tar(Flux& flux, CompressionFlux compression) {
    if (!flux.positionner(Origine::Debut, 0)) return false;
    bool oui = false;
    {
        auto d = decompresseur(flux, compression);
        if (d) {
            std::uint8_t tete[512];
            auto n = (*d)->lire_plein(tete);
            oui = n && *n == 512 && est_entete_tar(tete);
        }
    }
    (void)flux.positionner(Origine::Debut, 0);
    return oui;
}

Resultat lister_flux_seul(ListeArchive& liste, Flux& flux, CompressionFlux compression, std::string_view nom_fichier) {
    EntreeArchive e;
    std::string bas = minuscules_ascii(nom_fichier);
    std::string nom;
    for (std::string_view suffixe : {".gz", ".bz2", ".xz", ".zst", ".gzip", ".z"}) {
        if (bas.size() > suffixe.size() && bas.ends_with(suffixe)) {
            nom = std::string(nom_fichier.substr(0, nom_fichier.size() - suffixe.size()));
            break;
        }
    }
    if (nom.empty()) nom = std::string(nom_fichier) + ".contenu";
    if (compression == CompressionFlux::Gzip) {
        if (flux.positionner(Origine::Debut, 0)) {
            if (auto n = nom_entete_gzip(flux); n && !n->empty()) {
                std::string t = nom_stocke(*n);
                std::replace(t.begin(), t.end(), '\\', '/');
                std::string dernier = t.substr(t.rfind('/') == std::string::npos ? 0 : t.rfind('/') + 1);
                if (!dernier.empty()) nom = dernier;
            }
        }
        (void)flux.positionner(Origine::Debut, 0);
        if (liste.taille >= 18) {
            std::uint8_t fin[4];
            if (flux.positionner(Origine::Fin, -4)) {
                auto n = flux.lire_plein(fin);
                if (n && *n == 4)
                    e.taille = static_cast<std::uint64_t>(fin[0]) | (static_cast<std::uint64_t>(fin[1]) << 8) |
                               (static_cast<std::uint64_t>(fin[2]) << 16) | (static_cast<std::uint64_t>(fin[3]) << 24);
            }
            (void)flux.positionner(Origine::Debut, 0);
        }
    }
    e.chemin = nom_stocke(nom);
    e.index = 0;
    e.taille_compressee = liste.taille;
    liste.entrees.push_back(std::move(e));
    return {};
}

} // namespace zizuze::archives
