#include "archives_coeur/zip/lecteur.hpp"
#include "archives_coeur/base/lecteur_borne.hpp"
#include "archives_coeur/zip/chiffrement.hpp"
#include "archives_coeur/zip/deflate64.hpp"

#include <bzlib.h>
#include <isa-l/igzip_lib.h>
#include <libdeflate.h>
#include <lzma.h>
#include <zlib.h>
#include <zstd.h>

#include <algorithm>
#include <cstring>
#include <unordered_set>

namespace zizuze::archives {
namespace {

using Genre = ErreurZip::Genre;

ErreurZip erreur_es(ErreurEs e) { return ErreurZip::depuis_es(std::move(e)); }

ResultatZip<void> lire_exact(Flux& flux, std::uint8_t* dest, std::size_t n) {
    auto lu = flux.lire_plein(std::span<std::uint8_t>(dest, n));
    if (!lu) return std::unexpected(erreur_es(lu.error()));
    if (*lu != n) return std::unexpected(erreur_es(ErreurEs::simple(GenreEs::FinInattendue, "fin inattendue")));
    return {};
}

ResultatZip<void> aller(Flux& flux, std::uint64_t position) {
    if (position > static_cast<std::uint64_t>(INT64_MAX)) return std::unexpected(ErreurZip::invalide("position invalide"));
    auto r = flux.positionner(Origine::Debut, static_cast<std::int64_t>(position));
    if (!r) return std::unexpected(erreur_es(r.error()));
    return {};
}

std::uint64_t ajouter_sature(std::uint64_t a, std::uint64_t b) { return a + b < a ? UINT64_MAX : a + b; }

ErreurEs corrompue(std::string texte) { return erreur_archive_vers_es(Corrompue{std::move(texte)}); }
ErreurEs fin_inattendue() { return ErreurEs::simple(GenreEs::FinInattendue, "données tronquées"); }

// Decompressors share their input buffering.
class LecteurCodec : public Lecteur {
protected:
    // Left uninitialised and under 64 KiB: freeing a larger block makes the allocator merge
    // its free lists, which cost more than the data of each small entry.
    explicit LecteurCodec(Lecteur& source) : source_(source), entree_(taille_entree) {}
    static constexpr std::size_t taille_entree = 32768;
    // Refills when empty; false at the end of the source.
    ResultatEs<bool> remplir() {
        if (pos_ < fin_) return true;
        if (source_finie_) return false;
        auto n = source_.lire(entree_);
        if (!n) return std::unexpected(n.error());
        pos_ = 0;
        fin_ = *n;
        if (*n == 0) source_finie_ = true;
        return *n != 0;
    }
    Lecteur& source_;
    TamponBrut entree_;
    std::size_t pos_ = 0, fin_ = 0;
    bool source_finie_ = false;
    bool fini_ = false;
};

// The inflater's state (its window and tables, over 64 KiB) is kept by each thread from one
// entry to the next: freeing a block that large makes the allocator merge its free lists,
// which cost more than the data of each small entry.
std::unique_ptr<inflate_state>& etat_libre() {
    thread_local std::unique_ptr<inflate_state> libre;
    return libre;
}

// Raw deflate through ISA-L's inflater, about twice as fast as zlib's: most zip entries are
// deflated.
class LecteurInflate final : public LecteurCodec {
public:
    explicit LecteurInflate(Lecteur& source)
        : LecteurCodec(source), z_(etat_libre() ? std::move(etat_libre()) : std::make_unique<inflate_state>()) {
        isal_inflate_init(z_.get());
        z_->crc_flag = ISAL_DEFLATE;
    }
    ~LecteurInflate() override {
        if (!etat_libre()) etat_libre() = std::move(z_);
    }
    bool pret() const { return true; }
    ResultatEs<std::size_t> lire(std::span<std::uint8_t> t) override {
        if (fini_ || t.empty()) return 0;
        z_->next_out = t.data();
        z_->avail_out = static_cast<std::uint32_t>(std::min<std::size_t>(t.size(), 1u << 30));
        const std::uint32_t demande = z_->avail_out;
        while (z_->avail_out > 0) {
            auto plein = remplir();
            if (!plein) return std::unexpected(plein.error());
            z_->next_in = entree_.data() + pos_;
            z_->avail_in = static_cast<std::uint32_t>(fin_ - pos_);
            const std::uint32_t avant_out = z_->avail_out;
            const int r = isal_inflate(z_.get());
            pos_ = fin_ - z_->avail_in;
            if (r < 0) return std::unexpected(corrompue(std::string("deflate : ") + texte_isal(r)));
            if (z_->block_state == ISAL_BLOCK_FINISH) {
                fini_ = true;
                break;
            }
            if (!*plein && avant_out == z_->avail_out) return std::unexpected(fin_inattendue());
            if (z_->avail_out < avant_out) break;  // some output: hand it over
        }
        return demande - z_->avail_out;
    }

private:
    static const char* texte_isal(int rc) {
        switch (rc) {
        case ISAL_INVALID_BLOCK: return "invalid block type";
        case ISAL_INVALID_SYMBOL: return "invalid code";
        case ISAL_INVALID_LOOKBACK: return "invalid distance too far back";
        default: return "données invalides";
        }
    }
    std::unique_ptr<inflate_state> z_;
};

class LecteurBzip2 final : public LecteurCodec {
public:
    explicit LecteurBzip2(Lecteur& source) : LecteurCodec(source) { pret_ = BZ2_bzDecompressInit(&b_, 0, 0) == BZ_OK; }
    ~LecteurBzip2() override {
        if (pret_) BZ2_bzDecompressEnd(&b_);
    }
    bool pret() const { return pret_; }
    ResultatEs<std::size_t> lire(std::span<std::uint8_t> t) override {
        if (fini_ || t.empty()) return 0;
        b_.next_out = reinterpret_cast<char*>(t.data());
        b_.avail_out = static_cast<unsigned>(std::min<std::size_t>(t.size(), 1u << 30));
        while (b_.avail_out > 0) {
            auto plein = remplir();
            if (!plein) return std::unexpected(plein.error());
            b_.next_in = reinterpret_cast<char*>(entree_.data() + pos_);
            b_.avail_in = static_cast<unsigned>(fin_ - pos_);
            unsigned avant = b_.avail_out;
            int r = BZ2_bzDecompress(&b_);
            pos_ = fin_ - b_.avail_in;
            if (r == BZ_STREAM_END) {
                fini_ = true;
                break;
            }
            if (r != BZ_OK) return std::unexpected(corrompue("bzip2 : données invalides"));
            if (!*plein && avant == b_.avail_out) return std::unexpected(fin_inattendue());
            if (b_.avail_out < avant) break;
        }
        return t.size() - b_.avail_out;
    }

private:
    bz_stream b_{};
    bool pret_ = false;
};

// xz streams (method 95) and raw LZMA (method 14: 2-byte version, 2-byte size, 5 property bytes).
class LecteurLzma final : public LecteurCodec {
public:
    LecteurLzma(Lecteur& source, bool xz, std::uint64_t taille) : LecteurCodec(source), xz_(xz), taille_(taille) {}
    ~LecteurLzma() override { lzma_end(&l_); }
    ResultatEs<void> preparer() {
        if (xz_) {
            if (lzma_stream_decoder(&l_, 1ULL << 30, LZMA_CONCATENATED) != LZMA_OK)
                return std::unexpected(ErreurEs::simple(GenreEs::Autre, "décodeur xz indisponible"));
            return {};
        }
        std::uint8_t tete[9];
        auto n = source_.lire_plein(tete);
        if (!n) return std::unexpected(n.error());
        if (*n != 9) return std::unexpected(fin_inattendue());
        if (lire16(tete + 2) != 5) return std::unexpected(corrompue("lzma : propriétés"));
        lzma_filter filtres[2] = {{LZMA_FILTER_LZMA1, nullptr}, {LZMA_VLI_UNKNOWN, nullptr}};
        if (lzma_properties_decode(&filtres[0], nullptr, tete + 4, 5) != LZMA_OK)
            return std::unexpected(corrompue("lzma : propriétés"));
        auto* opt = static_cast<lzma_options_lzma*>(filtres[0].options);
        // The dictionary never needs to exceed the output it serves.
        std::uint64_t utile = std::max<std::uint64_t>(taille_, 4096);
        if (opt->dict_size > utile) opt->dict_size = static_cast<std::uint32_t>(utile);
        if (opt->dict_size > (1u << 30)) {
            free(opt);
            return std::unexpected(erreur_archive_vers_es(Plafond{"mémoire"}));
        }
        lzma_ret r = lzma_raw_decoder(&l_, filtres);
        free(opt);
        if (r != LZMA_OK) return std::unexpected(corrompue("lzma : propriétés"));
        return {};
    }
    ResultatEs<std::size_t> lire(std::span<std::uint8_t> t) override {
        if (fini_ || t.empty()) return 0;
        if (!xz_) {
            if (produits_ >= taille_) {
                fini_ = true;
                return 0;
            }
            if (t.size() > taille_ - produits_) t = t.first(static_cast<std::size_t>(taille_ - produits_));
        }
        l_.next_out = t.data();
        l_.avail_out = t.size();
        while (l_.avail_out > 0) {
            auto plein = remplir();
            if (!plein) return std::unexpected(plein.error());
            l_.next_in = entree_.data() + pos_;
            l_.avail_in = fin_ - pos_;
            std::size_t avant = l_.avail_out;
            lzma_ret r = lzma_code(&l_, *plein ? LZMA_RUN : LZMA_FINISH);
            pos_ = fin_ - l_.avail_in;
            if (r == LZMA_STREAM_END) {
                fini_ = true;
                break;
            }
            if (r == LZMA_MEMLIMIT_ERROR || r == LZMA_MEM_ERROR)
                return std::unexpected(erreur_archive_vers_es(Plafond{"mémoire"}));
            if (r != LZMA_OK && r != LZMA_BUF_ERROR) return std::unexpected(corrompue(xz_ ? "xz : données invalides" : "lzma : données invalides"));
            if (!*plein && avant == l_.avail_out) return std::unexpected(fin_inattendue());
            if (l_.avail_out < avant) break;
        }
        std::size_t n = t.size() - l_.avail_out;
        produits_ += n;
        return n;
    }

private:
    lzma_stream l_ = LZMA_STREAM_INIT;
    bool xz_;
    std::uint64_t taille_;
    std::uint64_t produits_ = 0;
};

class LecteurZstd final : public LecteurCodec {
public:
    explicit LecteurZstd(Lecteur& source) : LecteurCodec(source), d_(ZSTD_createDStream()) {}
    ~LecteurZstd() override { ZSTD_freeDStream(d_); }
    bool pret() const { return d_ != nullptr; }
    ResultatEs<std::size_t> lire(std::span<std::uint8_t> t) override {
        if (fini_ || t.empty()) return 0;
        ZSTD_outBuffer sortie{t.data(), t.size(), 0};
        while (sortie.pos < sortie.size) {
            auto plein = remplir();
            if (!plein) return std::unexpected(plein.error());
            ZSTD_inBuffer entree{entree_.data() + pos_, fin_ - pos_, 0};
            std::size_t avant = sortie.pos;
            std::size_t r = ZSTD_decompressStream(d_, &sortie, &entree);
            pos_ += entree.pos;
            if (ZSTD_isError(r)) return std::unexpected(corrompue(std::string("zstd : ") + ZSTD_getErrorName(r)));
            if (r == 0) {
                fini_ = true;
                break;
            }
            if (!*plein && avant == sortie.pos) return std::unexpected(fin_inattendue());
            if (sortie.pos > avant) break;
        }
        return sortie.pos;
    }

private:
    ZSTD_DStream* d_;
};

class LecteurTel final : public Lecteur {
public:
    explicit LecteurTel(Lecteur& source) : source_(source) {}
    ResultatEs<std::size_t> lire(std::span<std::uint8_t> t) override { return source_.lire(t); }

private:
    Lecteur& source_;
};

class LecteurDechiffreTraditionnel final : public Lecteur {
public:
    LecteurDechiffreTraditionnel(Lecteur& source, ChiffreTraditionnel chiffre) : source_(source), chiffre_(chiffre) {}
    ResultatEs<std::size_t> lire(std::span<std::uint8_t> t) override {
        auto n = source_.lire(t);
        if (n && *n) chiffre_.dechiffrer(t.first(*n));
        return n;
    }

private:
    Lecteur& source_;
    ChiffreTraditionnel chiffre_;
};

class LecteurDechiffreAes final : public Lecteur {
public:
    LecteurDechiffreAes(LecteurBorne& donnees, Lecteur& brut, std::unique_ptr<ChiffreAes> chiffre)
        : donnees_(donnees), brut_(brut), chiffre_(std::move(chiffre)) {}
    ResultatEs<std::size_t> lire(std::span<std::uint8_t> t) override {
        auto n = donnees_.lire(t);
        if (!n) return n;
        if (*n) {
            chiffre_->dechiffrer(t.first(*n));
            return n;
        }
        if (!verifie_) {
            // The data is over: the stored authentication code must match.
            std::uint8_t code[longueur_code_aes];
            auto lu = brut_.lire_plein(code);
            if (!lu) return std::unexpected(lu.error());
            if (*lu != sizeof code) return std::unexpected(fin_inattendue());
            auto attendu = chiffre_->code();
            if (std::memcmp(code, attendu.data(), sizeof code) != 0)
                return std::unexpected(corrompue("authentification des données chiffrées"));
            verifie_ = true;
        }
        return 0;
    }

private:
    LecteurBorne& donnees_;
    Lecteur& brut_;
    std::unique_ptr<ChiffreAes> chiffre_;
    bool verifie_ = false;
};

// The outermost layer of an entry: owns the chain, checks size and CRC at the end.
class LecteurEntreeZip final : public Lecteur {
public:
    std::vector<std::unique_ptr<Lecteur>> chaine;  // innermost first; the last is read
    std::uint64_t taille = 0;
    std::uint32_t crc_attendu = 0;
    bool verifier_crc = true;
    bool traditionnel = false;
    Lecteur* aes = nullptr;             // the decryption layer of AES entries
    LecteurBorne* brut = nullptr;       // the entry's packed bytes

    // A decompressor stops at its own end mark: the AES layer is read to its end all the
    // same, so that the authentication code is always compared; packed bytes left over fail.
    ResultatEs<void> vider_aes() {
        std::uint8_t reste[512];
        auto n = aes->lire(reste);
        if (!n) return std::unexpected(n.error());
        if (*n != 0 || brut->reste() != 0) return std::unexpected(corrompue("données après la fin du flux compressé"));
        return {};
    }

    ResultatEs<std::size_t> lire(std::span<std::uint8_t> t) override {
        if (fini_ || t.empty()) return 0;
        auto n = chaine.back()->lire(t);
        if (!n) {
            // With the traditional cipher a wrong password passes its one-byte check once in
            // 256 and then reads as garbage: damaged compressed data means a wrong password.
            if (traditionnel && n.error().charge) {
                return std::unexpected(ErreurEs::simple(GenreEs::DonneesInvalides, "invalid password"));
            }
            return n;
        }
        if (*n == 0) {
            fini_ = true;
            if (aes)
                if (auto v = vider_aes(); !v) return std::unexpected(v.error());
            if (verifier_crc && crc_ != crc_attendu)
                return std::unexpected(ErreurEs::simple(GenreEs::DonneesInvalides, "Invalid checksum"));
            if (produits_ != taille) return std::unexpected(corrompue("taille différente de celle annoncée"));
            return 0;
        }
        produits_ += *n;
        if (produits_ > taille) return std::unexpected(erreur_archive_vers_es(TailleMentie{}));
        crc_ = libdeflate_crc32(crc_, t.data(), *n);
        return n;
    }

private:
    std::uint64_t produits_ = 0;
    std::uint32_t crc_ = 0;
    bool fini_ = false;
};

bool methode_connue(std::uint16_t m) {
    return m == 0 || m == 8 || m == 9 || m == 12 || m == 14 || m == 93 || m == 95;
}

void lire_extra(EnregistrementZip& e, const std::uint8_t* p, std::size_t n, bool u32, bool c32, bool d32,
                bool disque16, std::uint32_t& disque) {
    std::size_t i = 0;
    while (i + 4 <= n) {
        std::uint16_t id = lire16(p + i), taille = lire16(p + i + 2);
        if (i + 4 + taille > n) break;
        const std::uint8_t* d = p + i + 4;
        if (id == 0x0001) {
            std::size_t k = 0;
            if (u32 && k + 8 <= taille) { e.taille = lire64(d + k); k += 8; }
            if (c32 && k + 8 <= taille) { e.taille_compressee = lire64(d + k); k += 8; }
            if (d32 && k + 8 <= taille) { e.decalage = lire64(d + k); k += 8; }
            if (disque16 && k + 4 <= taille) { disque = lire32(d + k); }
        } else if (id == 0x7075 && taille >= 5 && d[0] == 1) {
            // A Unicode path is trusted only for the name it was written for: a tool that
            // renamed the entry without updating the field leaves a checksum that differs.
            const auto attendu = static_cast<std::uint32_t>(
                ::crc32(::crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(e.nom.data()), static_cast<uInt>(e.nom.size())));
            if (lire32(d + 1) == attendu) e.nom_unicode.emplace(reinterpret_cast<const char*>(d + 5), taille - 5u);
        } else if (id == 0x9901 && taille >= 7) {
            e.version_aes = lire16(d);
            e.force_aes = d[4];
            e.methode = lire16(d + 5);
        }
        i += 4 + taille;
    }
}

} // namespace

ResultatZip<std::unique_ptr<Lecteur>> decompresseur_zip(std::uint16_t methode, Lecteur& source, std::uint64_t taille) {
    switch (methode) {
    case 0: return std::make_unique<LecteurTel>(source);
    case 8: {
        auto l = std::make_unique<LecteurInflate>(source);
        if (!l->pret()) return std::unexpected(ErreurZip{Genre::Autre, "inflate indisponible", {}, 0});
        return l;
    }
    case 9: return std::make_unique<InflateurDeflate64>(source);
    case 12: {
        auto l = std::make_unique<LecteurBzip2>(source);
        if (!l->pret()) return std::unexpected(ErreurZip{Genre::Autre, "bzip2 indisponible", {}, 0});
        return l;
    }
    case 14:
    case 95: {
        auto l = std::make_unique<LecteurLzma>(source, methode == 95, taille);
        if (auto r = l->preparer(); !r) return std::unexpected(erreur_es(r.error()));
        return l;
    }
    case 93: {
        auto l = std::make_unique<LecteurZstd>(source);
        if (!l->pret()) return std::unexpected(ErreurZip{Genre::Autre, "zstd indisponible", {}, 0});
        return l;
    }
    default: return std::unexpected(ErreurZip{Genre::Methode, {}, {}, methode});
    }
}

ResultatZip<ArchiveZip> ArchiveZip::ouvrir(Flux& flux, std::vector<std::uint64_t> debuts) {
    auto fin = flux.positionner(Origine::Fin, 0);
    if (!fin) return std::unexpected(erreur_es(fin.error()));
    const std::uint64_t longueur = *fin;
    auto debut_disque = [&](std::uint32_t d) -> std::optional<std::uint64_t> {
        if (debuts.empty()) return d == 0 ? std::optional<std::uint64_t>(0) : std::nullopt;
        if (d >= debuts.size()) return std::nullopt;
        return debuts[d];
    };

    // End record: searched backwards in the last 22 + 65535 bytes.
    const std::uint64_t queue_n = std::min<std::uint64_t>(longueur, 22 + 65535);
    std::vector<std::uint8_t> queue(static_cast<std::size_t>(queue_n));
    const std::uint64_t queue_debut = longueur - queue_n;
    if (auto r = aller(flux, queue_debut); !r) return std::unexpected(r.error());
    if (auto r = lire_exact(flux, queue.data(), queue.size()); !r) return std::unexpected(r.error());
    std::optional<std::size_t> pos_fin;
    for (std::size_t i = queue.size() >= 22 ? queue.size() - 22 + 1 : 0; i-- > 0;) {
        if (lire32(&queue[i]) == sig_fin && i + 22 + lire16(&queue[i + 20]) <= queue.size()) {
            pos_fin = i;
            break;
        }
    }
    if (!pos_fin) return std::unexpected(ErreurZip::invalide("end of central directory introuvable"));
    const std::uint8_t* f = &queue[*pos_fin];
    const std::uint64_t fin_abs = queue_debut + *pos_fin;
    ArchiveZip a;
    std::uint32_t disque = lire16(f + 4), disque_rc = lire16(f + 6);
    std::uint64_t total = lire16(f + 10), taille_rc = lire32(f + 12), decalage_rc = lire32(f + 16);
    a.commentaire_.assign(reinterpret_cast<const char*>(f + 22), lire16(f + 20));
    std::uint64_t fin_rc_attendue = fin_abs;

    // ZIP64 end record, through its locator just before the end record.
    if (fin_abs >= 20) {
        std::uint8_t loc[20];
        if (auto r = aller(flux, fin_abs - 20); !r) return std::unexpected(r.error());
        if (lire_exact(flux, loc, 20) && lire32(loc) == sig_localisateur64) {
            std::uint32_t d64 = lire32(loc + 4);
            std::uint64_t off64 = lire64(loc + 8);
            std::uint8_t r64[56];
            bool trouve = false;
            for (std::uint64_t essai : {debut_disque(d64).value_or(0) + off64, fin_abs >= 76 ? fin_abs - 76 : UINT64_MAX}) {
                if (essai == UINT64_MAX || essai + 56 > longueur) continue;
                if (!aller(flux, essai) || !lire_exact(flux, r64, 56)) continue;
                if (lire32(r64) == sig_fin64) {
                    trouve = true;
                    fin_rc_attendue = essai;
                    break;
                }
            }
            if (!trouve) return std::unexpected(ErreurZip::invalide("fin de répertoire central ZIP64 (eocd64) introuvable"));
            disque = lire32(r64 + 16);
            disque_rc = lire32(r64 + 20);
            total = lire64(r64 + 32);
            taille_rc = lire64(r64 + 40);
            decalage_rc = lire64(r64 + 48);
        }
    }
    a.disques_ = disque + 1;
    if (a.disques_ > 1 && debuts.size() < a.disques_)
        return std::unexpected(ErreurZip::invalide("end of central directory d'un disque suivant : volumes manquants"));
    auto base_rc = debut_disque(disque_rc);
    if (!base_rc) return std::unexpected(ErreurZip::invalide("disque du répertoire central invalide"));

    // Where the directory really starts: as declared, or (data prepended to the archive)
    // right before the end records.
    std::uint64_t debut_rc = ajouter_sature(*base_rc, decalage_rc);
    std::int64_t correction = 0;
    auto signature_a = [&](std::uint64_t pos) {
        std::uint8_t s[4];
        return pos + 4 <= longueur && aller(flux, pos) && lire_exact(flux, s, 4) && lire32(s) == sig_central;
    };
    if (total > 0 && !signature_a(debut_rc)) {
        if (a.disques_ == 1 && taille_rc <= fin_rc_attendue && signature_a(fin_rc_attendue - taille_rc)) {
            correction = static_cast<std::int64_t>(fin_rc_attendue - taille_rc) - static_cast<std::int64_t>(debut_rc);
            debut_rc = fin_rc_attendue - taille_rc;
        } else {
            return std::unexpected(ErreurZip::invalide("répertoire central introuvable"));
        }
    }

    if (auto r = aller(flux, debut_rc); !r) return std::unexpected(r.error());
    std::unordered_set<std::string> noms;
    std::vector<std::pair<std::uint64_t, std::uint64_t>> etendues;
    // Room for the declared records (no more than the archive's bytes can hold, nor than a
    // million): growing the lists record by record moved every record again at each step.
    const std::size_t prevus =
        static_cast<std::size_t>(std::min<std::uint64_t>({total, taille_rc / 46, longueur / 46, 1u << 20}));
    a.entrees_.reserve(prevus);
    etendues.reserve(prevus);
    noms.reserve(prevus);
    std::vector<std::uint8_t> variable;
    for (;;) {
        std::uint8_t t[46];
        auto lu = flux.lire_plein(t);
        if (!lu) return std::unexpected(erreur_es(lu.error()));
        if (*lu < 4 || lire32(t) != sig_central) break;
        if (*lu < 46) return std::unexpected(ErreurZip::invalide("répertoire central tronqué"));
        EnregistrementZip e;
        std::uint16_t fait_par = lire16(t + 4);
        e.drapeaux = lire16(t + 8);
        e.methode = lire16(t + 10);
        e.heure = lire16(t + 12);
        e.date = lire16(t + 14);
        e.crc = lire32(t + 16);
        e.taille_compressee = lire32(t + 20);
        e.taille = lire32(t + 24);
        std::size_t nl = lire16(t + 28), xl = lire16(t + 30), cl = lire16(t + 32);
        std::uint32_t d = lire16(t + 34);
        std::uint32_t externe = lire32(t + 38);
        e.decalage = lire32(t + 42);
        variable.resize(nl + xl + cl);
        if (auto r = lire_exact(flux, variable.data(), variable.size()); !r)
            return std::unexpected(ErreurZip::invalide("répertoire central tronqué"));
        e.nom.assign(reinterpret_cast<const char*>(variable.data()), nl);
        bool u32 = e.taille == 0xFFFFFFFF, c32 = e.taille_compressee == 0xFFFFFFFF, d32 = e.decalage == 0xFFFFFFFF;
        lire_extra(e, variable.data() + nl, xl, u32, c32, d32, d == 0xFFFF, d);
        std::uint8_t systeme = static_cast<std::uint8_t>(fait_par >> 8);
        if ((systeme == 3 || systeme == 19) && (externe >> 16) != 0) e.mode_unix = externe >> 16;
        e.attribut_dossier = externe & 0x10;
        auto base = debut_disque(d);
        if (!base) return std::unexpected(ErreurZip::invalide("numéro de disque invalide"));
        e.decalage = ajouter_sature(ajouter_sature(*base, e.decalage), static_cast<std::uint64_t>(correction));
        ++a.enregistrements_;
        // Local header and data at least: header, name, packed bytes.
        etendues.emplace_back(e.decalage, ajouter_sature(ajouter_sature(e.decalage, 30 + nl), e.taille_compressee));
        if (noms.insert(e.nom).second) a.entrees_.push_back(std::move(e));
    }
    (void)total;

    // Overlapping entries (one local header or data shared by several records, the
    // construction of the zip bombs that quote data) and data reaching into the directory.
    std::sort(etendues.begin(), etendues.end());
    for (std::size_t i = 0; i < etendues.size(); ++i) {
        const std::uint64_t limite = i + 1 < etendues.size() ? etendues[i + 1].first : debut_rc;
        if (etendues[i].second > limite)
            return std::unexpected(ErreurZip::invalide("entrées superposées (bombe zip)"));
    }
    return a;
}

void ArchiveZip::oublier_noms() {
    for (auto& e : entrees_) {
        std::string().swap(e.nom);
        e.nom_unicode.reset();
    }
}

ResultatZip<std::unique_ptr<Lecteur>> ArchiveZip::ouvrir_entree(Flux& flux, std::size_t i,
                                                                const std::optional<std::string>& mdp) const {
    if (i >= entrees_.size()) return std::unexpected(ErreurZip{Genre::Introuvable, {}, {}, 0});
    const EnregistrementZip& e = entrees_[i];
    if (e.drapeaux & 0x40) return std::unexpected(ErreurZip{Genre::NonSupportee, "chiffrement fort PKWARE", {}, 0});
    if (e.chiffre() && e.methode == 99) return std::unexpected(ErreurZip{Genre::Methode, {}, {}, 99});
    if (!methode_connue(e.methode)) return std::unexpected(ErreurZip{Genre::Methode, {}, {}, e.methode});
    if (e.chiffre() && !mdp) return std::unexpected(ErreurZip{Genre::NonSupportee, "password required", {}, 0});

    std::uint8_t t[30];
    if (auto r = aller(flux, e.decalage); !r) return std::unexpected(r.error());
    if (auto r = lire_exact(flux, t, 30); !r) return std::unexpected(r.error());
    if (lire32(t) != sig_local) return std::unexpected(ErreurZip::invalide("en-tête local introuvable"));
    const std::uint64_t donnees = e.decalage + 30 + lire16(t + 26) + lire16(t + 28);
    if (auto r = aller(flux, donnees); !r) return std::unexpected(r.error());

    auto sortie = std::make_unique<LecteurEntreeZip>();
    sortie->taille = e.taille;
    sortie->crc_attendu = e.crc;
    auto brut = std::make_unique<LecteurBorne>(flux, e.taille_compressee);
    Lecteur* courant = brut.get();
    LecteurBorne* brut_p = brut.get();
    sortie->chaine.push_back(std::move(brut));

    if (e.chiffre() && e.force_aes) {
        const std::size_t sel_n = longueur_sel_aes(e.force_aes);
        if (sel_n == 0) return std::unexpected(ErreurZip{Genre::NonSupportee, "force AES inconnue", {}, 0});
        if (e.taille_compressee < sel_n + 2 + longueur_code_aes)
            return std::unexpected(ErreurZip::invalide("entrée AES trop courte"));
        std::uint8_t sel[18];
        auto lu = courant->lire_plein(std::span<std::uint8_t>(sel, sel_n + 2));
        if (!lu) return std::unexpected(erreur_es(lu.error()));
        if (*lu != sel_n + 2) return std::unexpected(erreur_es(fin_inattendue()));
        std::array<std::uint8_t, 2> verif{};
        auto chiffre = std::make_unique<ChiffreAes>(*mdp, std::span<const std::uint8_t>(sel, sel_n), e.force_aes, verif);
        if (!chiffre->pret()) return std::unexpected(ErreurZip{Genre::Autre, "AES indisponible", {}, 0});
        if (verif[0] != sel[sel_n] || verif[1] != sel[sel_n + 1])
            return std::unexpected(ErreurZip{Genre::MotDePasse, {}, {}, 0});
        auto donnees_aes = std::make_unique<LecteurBorne>(*courant, e.taille_compressee - sel_n - 2 - longueur_code_aes);
        auto dechiffre = std::make_unique<LecteurDechiffreAes>(*donnees_aes, *brut_p, std::move(chiffre));
        courant = dechiffre.get();
        sortie->aes = dechiffre.get();
        sortie->brut = brut_p;
        sortie->chaine.push_back(std::move(donnees_aes));
        sortie->chaine.push_back(std::move(dechiffre));
        sortie->verifier_crc = e.version_aes != 2;
    } else if (e.chiffre()) {
        ChiffreTraditionnel chiffre(*mdp);
        std::uint8_t tete[12];
        auto lu = courant->lire_plein(tete);
        if (!lu) return std::unexpected(erreur_es(lu.error()));
        if (*lu != 12) return std::unexpected(erreur_es(fin_inattendue()));
        chiffre.dechiffrer(tete);
        std::uint8_t attendu = (e.drapeaux & 0x08) ? static_cast<std::uint8_t>(e.heure >> 8) : static_cast<std::uint8_t>(e.crc >> 24);
        if (tete[11] != attendu) return std::unexpected(ErreurZip{Genre::MotDePasse, {}, {}, 0});
        auto dechiffre = std::make_unique<LecteurDechiffreTraditionnel>(*courant, chiffre);
        courant = dechiffre.get();
        sortie->chaine.push_back(std::move(dechiffre));
        sortie->traditionnel = true;
    }
    auto d = decompresseur_zip(e.methode, *courant, e.taille);
    if (!d) return std::unexpected(d.error());
    sortie->chaine.push_back(std::move(*d));
    return std::unique_ptr<Lecteur>(std::move(sortie));
}

} // namespace zizuze::archives
