#include "archives_coeur/7z/ecrivain.hpp"
#include "archives_coeur/7z/codeurs.hpp"
#include "archives_coeur/7z/modele.hpp"

#include <lzma.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace zizuze::archives {
namespace {

using Octets = std::vector<std::uint8_t>;

ErreurArchive depuis_es(const ErreurEs& e) { return erreur_archive_depuis_es(e); }

void nombre(Octets& o, std::uint64_t v) {
    // First byte: as many leading 1 bits as bytes follow.
    int n = 0;
    while (n < 8 && v >= (std::uint64_t(1) << (7 * (n + 1)))) ++n;
    if (n == 8) {
        o.push_back(0xFF);
        for (int i = 0; i < 8; ++i) o.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        return;
    }
    const std::uint8_t masque = static_cast<std::uint8_t>(0xFF00 >> n);
    o.push_back(static_cast<std::uint8_t>(masque | (v >> (8 * n))));
    for (int i = 0; i < n; ++i) o.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void u32(Octets& o, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) o.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void u64(Octets& o, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) o.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void bits(Octets& o, const std::vector<bool>& v) {
    std::uint8_t b = 0;
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (v[i]) b |= static_cast<std::uint8_t>(0x80 >> (i % 8));
        if (i % 8 == 7) {
            o.push_back(b);
            b = 0;
        }
    }
    if (v.size() % 8) o.push_back(b);
}

struct Chiffrement {
    std::array<std::uint8_t, 32> cle{};
    std::vector<std::uint8_t> sel;
    unsigned puissance = puissance_aes_ecriture;
};

// A finished folder as the header describes it.
struct DossierEcrit {
    std::uint64_t taille_paquet = 0;      // bytes in the archive
    std::uint64_t taille_lzma = 0;        // LZMA2 output (before padding for AES)
    std::uint64_t taille = 0;             // unpacked
    std::uint8_t proprietes_lzma = 0;
    std::optional<Octets> proprietes_aes;
    std::vector<std::uint64_t> tailles;   // of its files
    std::vector<std::uint32_t> crcs;
    std::optional<std::uint32_t> crc;     // of the whole output (encoded headers)
};

struct Article {
    std::string nom;
    std::optional<std::uint64_t> mtime;
    bool dossier = false;
    bool a_flux = false;
};

// LZMA2, then AES-CBC when asked, into the archive; counts what it writes.
class Encodeur {
public:
    Encodeur(Ecrivain& sortie, std::uint32_t niveau, const Chiffrement* chiffrement, std::uint64_t taille_max)
        : sortie_(sortie), chiffrement_(chiffrement), tampon_(1 << 16) {
        lzma_lzma_preset(&options_, std::min<std::uint32_t>(niveau, 9));
        // A dictionary larger than everything to compress buys nothing but memory.
        const std::uint64_t utile = std::max<std::uint64_t>(taille_max, 4096);
        if (options_.dict_size > utile) options_.dict_size = static_cast<std::uint32_t>(utile);
        filtres_[0] = {LZMA_FILTER_LZMA2, &options_};
        filtres_[1] = {LZMA_VLI_UNKNOWN, nullptr};
    }
    ~Encodeur() {
        lzma_end(&z_);
        if (ctx_) EVP_CIPHER_CTX_free(ctx_);
    }

    Resultat commencer() {
        if (lzma_raw_encoder(&z_, filtres_) != LZMA_OK) return std::unexpected(Corrompue{"encodeur lzma2"});
        std::uint8_t p[1] = {0};
        lzma_properties_encode(&filtres_[0], p);
        d_.proprietes_lzma = p[0];
        if (chiffrement_) {
            sz::ParametresAes aes;
            aes.puissance = chiffrement_->puissance;
            aes.sel = chiffrement_->sel;
            if (RAND_bytes(aes.iv.data(), static_cast<int>(aes.iv.size())) != 1)
                return std::unexpected(Corrompue{"hasard indisponible"});
            d_.proprietes_aes = sz::ecrire_parametres_aes(aes);
            ctx_ = EVP_CIPHER_CTX_new();
            if (!ctx_ || EVP_EncryptInit_ex(ctx_, EVP_aes_256_cbc(), nullptr, chiffrement_->cle.data(), aes.iv.data()) != 1 ||
                EVP_CIPHER_CTX_set_padding(ctx_, 0) != 1)
                return std::unexpected(Corrompue{"aes indisponible"});
        }
        return {};
    }

    Resultat ecrire(std::span<const std::uint8_t> o) {
        z_.next_in = o.data();
        z_.avail_in = o.size();
        d_.taille += o.size();
        while (z_.avail_in > 0) {
            if (auto r = pas(LZMA_RUN); !r) return r;
        }
        return {};
    }

    std::expected<DossierEcrit, ErreurArchive> finir() {
        for (;;) {
            auto r = pas(LZMA_FINISH);
            if (!r) return std::unexpected(r.error());
            if (fini_) break;
        }
        if (ctx_ && garde_ > 0) {
            std::memset(bloc_ + garde_, 0, 16 - garde_);
            if (auto r = chiffrer(std::span<const std::uint8_t>(bloc_, 16)); !r) return std::unexpected(r.error());
            garde_ = 0;
        }
        return std::move(d_);
    }

    DossierEcrit& dossier() { return d_; }

private:
    Resultat pas(lzma_action action) {
        z_.next_out = tampon_.data();
        z_.avail_out = tampon_.size();
        lzma_ret r = lzma_code(&z_, action);
        if (r == LZMA_STREAM_END) fini_ = true;
        else if (r != LZMA_OK) return std::unexpected(Corrompue{"encodeur lzma2"});
        const std::size_t n = tampon_.size() - z_.avail_out;
        d_.taille_lzma += n;
        return aval(std::span<const std::uint8_t>(tampon_.data(), n));
    }

    Resultat aval(std::span<const std::uint8_t> o) {
        if (!ctx_) {
            d_.taille_paquet += o.size();
            if (auto r = sortie_.ecrire_tout(o); !r) return std::unexpected(depuis_es(r.error()));
            return {};
        }
        // Whole blocks through the cipher; the tail waits for more or for the padding.
        while (!o.empty()) {
            if (garde_ > 0 || o.size() < 16) {
                const std::size_t k = std::min<std::size_t>(16 - garde_, o.size());
                std::memcpy(bloc_ + garde_, o.data(), k);
                garde_ += k;
                o = o.subspan(k);
                if (garde_ == 16) {
                    if (auto r = chiffrer(std::span<const std::uint8_t>(bloc_, 16)); !r) return r;
                    garde_ = 0;
                }
                continue;
            }
            const std::size_t entier = o.size() / 16 * 16;
            if (auto r = chiffrer(o.first(entier)); !r) return r;
            o = o.subspan(entier);
        }
        return {};
    }

    Resultat chiffrer(std::span<const std::uint8_t> o) {
        chiffre_.resize(o.size() + 16);
        int n = 0;
        if (EVP_EncryptUpdate(ctx_, chiffre_.data(), &n, o.data(), static_cast<int>(o.size())) != 1)
            return std::unexpected(Corrompue{"chiffrement aes"});
        d_.taille_paquet += static_cast<std::uint64_t>(n);
        if (auto r = sortie_.ecrire_tout(std::span<const std::uint8_t>(chiffre_.data(), static_cast<std::size_t>(n))); !r)
            return std::unexpected(depuis_es(r.error()));
        return {};
    }

    Ecrivain& sortie_;
    const Chiffrement* chiffrement_;
    lzma_options_lzma options_{};
    lzma_filter filtres_[2];
    lzma_stream z_ = LZMA_STREAM_INIT;
    EVP_CIPHER_CTX* ctx_ = nullptr;
    Octets tampon_, chiffre_;
    std::uint8_t bloc_[16] = {};
    std::size_t garde_ = 0;
    DossierEcrit d_;
    bool fini_ = false;
};

void ecrire_dossier(Octets& o, const DossierEcrit& d) {
    if (d.proprietes_aes) {
        nombre(o, 2);
        o.insert(o.end(), {0x21, 0x21, 0x01, d.proprietes_lzma});
        o.push_back(0x24);
        o.insert(o.end(), std::begin(sz::methode_aes), std::end(sz::methode_aes));
        nombre(o, d.proprietes_aes->size());
        o.insert(o.end(), d.proprietes_aes->begin(), d.proprietes_aes->end());
        nombre(o, 0);  // LZMA2's input...
        nombre(o, 1);  // ...is AES's output
    } else {
        nombre(o, 1);
        o.insert(o.end(), {0x21, 0x21, 0x01, d.proprietes_lzma});
    }
}

void ecrire_infos_flux(Octets& o, const std::vector<DossierEcrit>& dossiers, std::uint64_t position_paquets,
                       bool sous_flux) {
    o.push_back(0x06);  // kPackInfo
    nombre(o, position_paquets);
    nombre(o, dossiers.size());
    o.push_back(0x09);
    for (const auto& d : dossiers) nombre(o, d.taille_paquet);
    o.push_back(0x00);
    o.push_back(0x07);  // kUnPackInfo
    o.push_back(0x0B);
    nombre(o, dossiers.size());
    o.push_back(0x00);
    for (const auto& d : dossiers) ecrire_dossier(o, d);
    o.push_back(0x0C);
    for (const auto& d : dossiers) {
        nombre(o, d.taille);
        if (d.proprietes_aes) nombre(o, d.taille_lzma);
    }
    if (std::all_of(dossiers.begin(), dossiers.end(), [](const DossierEcrit& d) { return d.crc.has_value(); })) {
        o.push_back(0x0A);
        o.push_back(0x01);
        for (const auto& d : dossiers) u32(o, *d.crc);
    }
    o.push_back(0x00);
    if (sous_flux) {
        o.push_back(0x08);  // kSubStreamsInfo
        o.push_back(0x0D);
        for (const auto& d : dossiers) nombre(o, d.tailles.size());
        o.push_back(0x09);
        for (const auto& d : dossiers)
            for (std::size_t i = 0; i + 1 < d.tailles.size(); ++i) nombre(o, d.tailles[i]);
        o.push_back(0x0A);
        o.push_back(0x01);
        for (const auto& d : dossiers)
            for (auto c : d.crcs) u32(o, c);
        o.push_back(0x00);
    }
    o.push_back(0x00);
}

Octets entete(const std::vector<DossierEcrit>& dossiers, const std::vector<Article>& articles) {
    Octets o;
    o.push_back(0x01);  // kHeader
    if (!dossiers.empty()) {
        o.push_back(0x04);  // kMainStreamsInfo
        ecrire_infos_flux(o, dossiers, 0, true);
    }
    o.push_back(0x05);  // kFilesInfo
    nombre(o, articles.size());
    std::vector<bool> vides, fichiers_vides;
    for (const auto& a : articles) {
        vides.push_back(!a.a_flux);
        if (!a.a_flux) fichiers_vides.push_back(!a.dossier);
    }
    auto propriete = [&](std::uint8_t id, const Octets& corps) {
        o.push_back(id);
        nombre(o, corps.size());
        o.insert(o.end(), corps.begin(), corps.end());
    };
    if (std::find(vides.begin(), vides.end(), true) != vides.end()) {
        Octets b;
        bits(b, vides);
        propriete(0x0E, b);
        if (std::find(fichiers_vides.begin(), fichiers_vides.end(), true) != fichiers_vides.end()) {
            Octets f;
            bits(f, fichiers_vides);
            propriete(0x0F, f);
        }
    }
    {
        Octets noms = {0x00};
        for (const auto& a : articles) {
            auto u = sz::nom_vers_utf16le(a.nom);
            noms.insert(noms.end(), u.begin(), u.end());
            noms.push_back(0);
            noms.push_back(0);
        }
        propriete(0x11, noms);
    }
    {
        std::vector<bool> definis;
        for (const auto& a : articles) definis.push_back(a.mtime.has_value());
        if (std::find(definis.begin(), definis.end(), true) != definis.end()) {
            Octets t;
            if (std::find(definis.begin(), definis.end(), false) == definis.end()) {
                t.push_back(0x01);
            } else {
                t.push_back(0x00);
                bits(t, definis);
            }
            t.push_back(0x00);
            for (const auto& a : articles)
                if (a.mtime) u64(t, *a.mtime);
            propriete(0x14, t);
        }
    }
    {
        Octets at = {0x01, 0x00};
        for (const auto& a : articles)
            u32(at, a.dossier ? 0x10u | 0x8000u | (040755u << 16) : 0x20u | 0x8000u | (0100644u << 16));
        propriete(0x15, at);
    }
    o.push_back(0x00);
    o.push_back(0x00);
    return o;
}

std::optional<std::uint64_t> temps_7z(const std::optional<Horodatage>& h) {
    if (!h) return std::nullopt;
    constexpr std::int64_t ecart = 11'644'473'600LL;
    if (h->secondes < -ecart || h->secondes > (INT64_MAX / 10'000'000LL) - ecart - 1) return std::nullopt;
    return static_cast<std::uint64_t>(h->secondes + ecart) * 10'000'000ULL + h->nanosecondes / 100;
}

std::uint32_t crc_de(std::span<const std::uint8_t> o) {
    return static_cast<std::uint32_t>(::crc32(::crc32(0L, Z_NULL, 0), o.data(), static_cast<uInt>(o.size())));
}

} // namespace

Resultat ecrire_7z(Ecrivain& sortie, const std::vector<ElementSource>& elements, const OptionsCreation& options,
                   ControleTache& controle) {
    const std::uint32_t niveau = std::min<std::uint32_t>(options.niveau, 9);
    std::optional<Chiffrement> chiffrement;
    if (options.mdp && !options.mdp->empty()) {
        chiffrement.emplace();
        chiffrement->sel.resize(16);
        if (RAND_bytes(chiffrement->sel.data(), 16) != 1) return std::unexpected(Corrompue{"hasard indisponible"});
        chiffrement->cle = sz::deriver_cle_7z(chiffrement->puissance, chiffrement->sel, sz::utf8_vers_utf16le(*options.mdp));
    }
    const bool entete_chiffre = chiffrement && options.chiffrer_noms;

    auto debut = sortie.positionner(Origine::Courant, 0);
    if (!debut) return std::unexpected(depuis_es(debut.error()));
    const std::uint8_t zeros[32] = {};
    if (auto r = sortie.ecrire_tout(zeros); !r) return std::unexpected(depuis_es(r.error()));

    std::vector<Article> articles;
    for (const auto& e : elements)
        if (e.dossier) articles.push_back({e.nom, temps_7z(e.modifie), true, false});

    std::vector<const ElementSource*> fichiers;
    for (const auto& e : elements)
        if (!e.dossier) fichiers.push_back(&e);

    std::vector<DossierEcrit> dossiers;
    std::uint64_t ecrit = 0;  // bytes after the start header
    std::vector<std::uint8_t> tampon(4096);
    for (std::size_t lot = 0; lot < fichiers.size(); lot += fichiers_par_bloc) {
        if (auto v = verifier_pause_annulation(controle); !v) return v;
        const std::size_t fin = std::min(fichiers.size(), lot + fichiers_par_bloc);
        std::uint64_t prevu = 0;
        for (std::size_t i = lot; i < fin; ++i) prevu += fichiers[i]->taille;
        std::optional<Encodeur> enc;
        for (std::size_t i = lot; i < fin; ++i) {
            const ElementSource& e = *fichiers[i];
            // The file is opened only when its data is needed, and closed at its end.
            auto f = FichierLecture::ouvrir_source(e.chemin);
            if (!f) return std::unexpected(depuis_es(f.error()));
            std::uint64_t taille = 0;
            uLong crc = ::crc32(0L, Z_NULL, 0);
            for (;;) {
                if (!verifier_pause_annulation(controle)) return std::unexpected(Annule{});
                auto n = (*f)->lire(tampon);
                if (!n) return std::unexpected(depuis_es(n.error()));
                if (*n == 0) break;
                controle.octets_faits.fetch_add(*n, std::memory_order_relaxed);
                if (!enc) {
                    enc.emplace(sortie, niveau, chiffrement ? &*chiffrement : nullptr, prevu);
                    if (auto r = enc->commencer(); !r) return r;
                }
                if (auto r = enc->ecrire(std::span<const std::uint8_t>(tampon.data(), *n)); !r) return r;
                crc = ::crc32(crc, tampon.data(), static_cast<uInt>(*n));
                taille += *n;
            }
            articles.push_back({e.nom, temps_7z(e.modifie), false, taille > 0});
            if (taille > 0) {
                enc->dossier().tailles.push_back(taille);
                enc->dossier().crcs.push_back(static_cast<std::uint32_t>(crc));
            }
        }
        if (enc) {
            auto d = enc->finir();
            if (!d) return std::unexpected(d.error());
            ecrit += d->taille_paquet;
            dossiers.push_back(std::move(*d));
        }
        controle.entrees_faites.fetch_add(fin - lot, std::memory_order_relaxed);
    }

    Octets suivant;
    if (!articles.empty()) {
        suivant = entete(dossiers, articles);
        if (entete_chiffre) {
            // The header itself goes in as one more folder, described by an encoded header.
            Encodeur enc(sortie, std::min<std::uint32_t>(niveau, 5), &*chiffrement, suivant.size());
            if (auto r = enc.commencer(); !r) return r;
            if (auto r = enc.ecrire(suivant); !r) return r;
            auto d = enc.finir();
            if (!d) return std::unexpected(d.error());
            d->crc = crc_de(suivant);
            const std::uint64_t position = ecrit;
            ecrit += d->taille_paquet;
            Octets code = {0x17};  // kEncodedHeader
            ecrire_infos_flux(code, {*d}, position, false);
            suivant = std::move(code);
        }
        if (auto r = sortie.ecrire_tout(suivant); !r) return std::unexpected(depuis_es(r.error()));
    }

    Octets depart;
    depart.insert(depart.end(), std::begin(sz::signature), std::end(sz::signature));
    depart.push_back(0);
    depart.push_back(4);
    Octets fin_depart;
    u64(fin_depart, suivant.empty() ? 0 : ecrit);
    u64(fin_depart, suivant.size());
    u32(fin_depart, suivant.empty() ? 0 : crc_de(suivant));
    u32(depart, crc_de(fin_depart));
    depart.insert(depart.end(), fin_depart.begin(), fin_depart.end());
    if (auto r = sortie.positionner(Origine::Debut, static_cast<std::int64_t>(*debut)); !r)
        return std::unexpected(depuis_es(r.error()));
    if (auto r = sortie.ecrire_tout(depart); !r) return std::unexpected(depuis_es(r.error()));
    if (auto r = sortie.positionner(Origine::Fin, 0); !r) return std::unexpected(depuis_es(r.error()));
    return {};
}

} // namespace zizuze::archives
