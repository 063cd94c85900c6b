#include "archives_coeur/zip/ecrivain.hpp"
#include "archives_coeur/base/texte.hpp"
#include "archives_coeur/zip/chiffrement.hpp"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace zizuze::archives {
namespace {

constexpr std::uint32_t plein32 = 0xFFFFFFFFu;

void p16(std::vector<std::uint8_t>& v, std::uint32_t x) {
    v.push_back(static_cast<std::uint8_t>(x));
    v.push_back(static_cast<std::uint8_t>(x >> 8));
}
void p32(std::vector<std::uint8_t>& v, std::uint32_t x) {
    p16(v, x & 0xFFFF);
    p16(v, x >> 16);
}
void p64(std::vector<std::uint8_t>& v, std::uint64_t x) {
    p32(v, static_cast<std::uint32_t>(x));
    p32(v, static_cast<std::uint32_t>(x >> 32));
}

ErreurEcrivainZip erreur(std::string m) { return {false, {}, std::move(m)}; }
ErreurEcrivainZip erreur_es_ecrivain(ErreurEs e) { return {true, std::move(e), {}}; }

bool ascii(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// Bit 11 says the name is UTF-8. A name that is not goes with its own bytes and without it.
std::uint16_t drapeau_utf8(std::string_view nom) { return ascii(nom) || !utf8_valide(nom) ? 0 : 0x0800; }

} // namespace

struct EcrivainZip::Central {
    std::string nom;
    std::uint64_t decalage = 0, taille = 0, taille_c = 0;
    std::uint32_t crc = 0, externe = 0;
    std::uint16_t drapeaux = 0, methode = 0, methode_reelle = 0, heure = 0, date = 0, version = 20;
    bool aes = false, grand = false;
};

struct EcrivainZip::Courante {
    Central c;
    z_stream z{};
    bool deflate = false;
    std::unique_ptr<ChiffreAes> aes;
    std::vector<std::uint8_t> tampon = std::vector<std::uint8_t>(65536);
    ~Courante() {
        if (deflate) deflateEnd(&z);
    }
};

EcrivainZip::EcrivainZip(Ecrivain& sortie) : sortie_(sortie) {}
EcrivainZip::~EcrivainZip() = default;

ResultatEcrivainZip<void> EcrivainZip::sortir(std::span<const std::uint8_t> octets) {
    if (auto r = sortie_.ecrire_tout(octets); !r) return std::unexpected(erreur_es_ecrivain(r.error()));
    position_ += octets.size();
    return {};
}

ResultatEcrivainZip<void> EcrivainZip::sortir_donnees(std::span<std::uint8_t> octets) {
    if (courante_->aes) courante_->aes->chiffrer(octets);
    courante_->c.taille_c += octets.size();
    return sortir(octets);
}

ResultatEcrivainZip<void> EcrivainZip::commencer_fichier(std::string_view nom, const OptionsEntreeZip& o) {
    if (finalise_) return std::unexpected(erreur("archive déjà finalisée"));
    if (courante_) return std::unexpected(erreur("une entrée est déjà ouverte"));
    if (nom.empty() || nom.size() > 0xFFFF) return std::unexpected(erreur("nom d'entrée invalide"));
    auto cour = std::make_unique<Courante>();
    Central& c = cour->c;
    c.nom = std::string(nom);
    c.decalage = position_;
    c.grand = o.grand;
    c.aes = o.mdp.has_value();
    c.methode_reelle = o.stocker ? 0 : 8;
    c.methode = c.aes ? 99 : c.methode_reelle;
    c.drapeaux = 0x08 | drapeau_utf8(nom) | (c.aes ? 1 : 0);
    if (!o.stocker && o.niveau >= 8) c.drapeaux |= 0x02;
    c.version = c.aes ? 51 : o.grand ? 45 : 20;
    c.heure = o.heure_dos;
    c.date = o.date_dos;
    c.externe = (o.mode_unix.value_or(0100644) & 0xFFFF) << 16;

    std::vector<std::uint8_t> extra;
    if (c.grand) {
        p16(extra, 0x0001); p16(extra, 16); p64(extra, 0); p64(extra, 0);
    }
    if (c.aes) {
        p16(extra, 0x9901); p16(extra, 7); p16(extra, 1); extra.push_back('A'); extra.push_back('E');
        extra.push_back(3); p16(extra, c.methode_reelle);
    }
    std::vector<std::uint8_t> t;
    p32(t, 0x04034B50); p16(t, c.version); p16(t, c.drapeaux); p16(t, c.methode);
    p16(t, c.heure); p16(t, c.date); p32(t, 0);
    p32(t, c.grand ? plein32 : 0); p32(t, c.grand ? plein32 : 0);
    p16(t, static_cast<std::uint32_t>(nom.size())); p16(t, static_cast<std::uint32_t>(extra.size()));
    t.insert(t.end(), nom.begin(), nom.end());
    t.insert(t.end(), extra.begin(), extra.end());

    if (!o.stocker && o.deja_compresse && c.aes) return std::unexpected(erreur("entrée chiffrée compressée d'avance"));
    if (!o.stocker && !o.deja_compresse) {
        if (deflateInit2(&cour->z, std::clamp(o.niveau, 1, 9), Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            return std::unexpected(erreur("deflate indisponible"));
        cour->deflate = true;
    }
    std::vector<std::uint8_t> entete_aes;
    if (c.aes) {
        std::uint8_t sel[16];
        if (!octets_aleatoires(sel)) return std::unexpected(erreur("générateur aléatoire indisponible"));
        std::array<std::uint8_t, 2> verif{};
        cour->aes = std::make_unique<ChiffreAes>(*o.mdp, sel, 3, verif);
        if (!cour->aes->pret()) return std::unexpected(erreur("AES indisponible"));
        entete_aes.assign(sel, sel + 16);
        entete_aes.push_back(verif[0]);
        entete_aes.push_back(verif[1]);
    }
    if (auto r = sortir(t); !r) return r;
    courante_ = std::move(cour);
    if (!entete_aes.empty()) {
        courante_->c.taille_c += entete_aes.size();
        if (auto r = sortir(entete_aes); !r) return r;
    }
    return {};
}

ResultatEcrivainZip<void> EcrivainZip::ecrire(std::span<const std::uint8_t> octets) {
    if (!courante_) return std::unexpected(erreur("aucune entrée ouverte"));
    Courante& k = *courante_;
    k.c.crc = static_cast<std::uint32_t>(crc32_z(k.c.crc, octets.data(), octets.size()));
    k.c.taille += octets.size();
    if (!k.deflate) {
        while (!octets.empty()) {
            std::size_t n = std::min(octets.size(), k.tampon.size());
            std::copy_n(octets.begin(), n, k.tampon.begin());
            if (auto r = sortir_donnees(std::span<std::uint8_t>(k.tampon.data(), n)); !r) return r;
            octets = octets.subspan(n);
        }
        return {};
    }
    while (!octets.empty()) {
        std::size_t n = std::min<std::size_t>(octets.size(), 1u << 30);
        k.z.next_in = const_cast<Bytef*>(octets.data());
        k.z.avail_in = static_cast<uInt>(n);
        while (k.z.avail_in > 0) {
            k.z.next_out = k.tampon.data();
            k.z.avail_out = static_cast<uInt>(k.tampon.size());
            if (deflate(&k.z, Z_NO_FLUSH) == Z_STREAM_ERROR) return std::unexpected(erreur("deflate : erreur interne"));
            std::size_t produit = k.tampon.size() - k.z.avail_out;
            if (produit)
                if (auto r = sortir_donnees(std::span<std::uint8_t>(k.tampon.data(), produit)); !r) return r;
        }
        octets = octets.subspan(n);
    }
    return {};
}

ResultatEcrivainZip<void> EcrivainZip::ecrire_compresse(std::span<const std::uint8_t> flux, std::uint32_t crc,
                                                       std::uint64_t taille) {
    if (!courante_) return std::unexpected(erreur("aucune entrée ouverte"));
    Courante& k = *courante_;
    if (k.deflate || k.aes || k.c.methode_reelle != 8 || k.c.taille != 0)
        return std::unexpected(erreur("entrée non compressée d'avance"));
    k.c.crc = crc;
    k.c.taille = taille;
    k.c.taille_c += flux.size();
    return sortir(flux);
}

ResultatEcrivainZip<void> EcrivainZip::finir_fichier() {
    if (!courante_) return std::unexpected(erreur("aucune entrée ouverte"));
    Courante& k = *courante_;
    if (k.deflate) {
        int r;
        do {
            k.z.next_in = nullptr;
            k.z.avail_in = 0;
            k.z.next_out = k.tampon.data();
            k.z.avail_out = static_cast<uInt>(k.tampon.size());
            r = deflate(&k.z, Z_FINISH);
            if (r == Z_STREAM_ERROR) return std::unexpected(erreur("deflate : erreur interne"));
            std::size_t produit = k.tampon.size() - k.z.avail_out;
            if (produit)
                if (auto e = sortir_donnees(std::span<std::uint8_t>(k.tampon.data(), produit)); !e) return e;
        } while (r != Z_STREAM_END);
    }
    if (k.aes) {
        auto code = k.aes->code();
        k.c.taille_c += code.size();
        if (auto r = sortir(code); !r) return r;
    }
    if (!k.c.grand && (k.c.taille >= plein32 || k.c.taille_c >= plein32))
        return std::unexpected(erreur("entrée de 4 Gio ou plus sans l'option ZIP64"));
    std::vector<std::uint8_t> d;
    p32(d, 0x08074B50); p32(d, k.c.crc);
    if (k.c.grand) {
        p64(d, k.c.taille_c); p64(d, k.c.taille);
    } else {
        p32(d, static_cast<std::uint32_t>(k.c.taille_c)); p32(d, static_cast<std::uint32_t>(k.c.taille));
    }
    if (auto r = sortir(d); !r) return r;
    centraux_.push_back(std::move(k.c));
    courante_.reset();
    return {};
}

void EcrivainZip::abandonner() { courante_.reset(); }

ResultatEcrivainZip<void> EcrivainZip::ajouter_dossier(std::string_view nom_, const OptionsEntreeZip& o) {
    if (finalise_) return std::unexpected(erreur("archive déjà finalisée"));
    if (courante_) return std::unexpected(erreur("une entrée est déjà ouverte"));
    std::string nom(nom_);
    if (nom.empty() || nom.back() != '/') nom.push_back('/');
    if (nom.size() > 0xFFFF) return std::unexpected(erreur("nom d'entrée invalide"));
    Central c;
    c.nom = nom;
    c.decalage = position_;
    c.drapeaux = drapeau_utf8(nom);
    c.heure = o.heure_dos;
    c.date = o.date_dos;
    c.externe = ((o.mode_unix.value_or(040755) & 0xFFFF) << 16) | 0x10;
    std::vector<std::uint8_t> t;
    p32(t, 0x04034B50); p16(t, 20); p16(t, c.drapeaux); p16(t, 0); p16(t, c.heure); p16(t, c.date);
    p32(t, 0); p32(t, 0); p32(t, 0); p16(t, static_cast<std::uint32_t>(nom.size())); p16(t, 0);
    t.insert(t.end(), nom.begin(), nom.end());
    if (auto r = sortir(t); !r) return r;
    centraux_.push_back(std::move(c));
    return {};
}

ResultatEcrivainZip<void> EcrivainZip::finaliser() {
    if (finalise_) return {};
    if (courante_)
        if (auto r = finir_fichier(); !r) return r;
    const std::uint64_t debut_rc = position_;
    for (const Central& c : centraux_) {
        const bool u = c.grand || c.taille >= plein32, k = c.grand || c.taille_c >= plein32, d = c.decalage >= plein32;
        std::vector<std::uint8_t> extra;
        if (u || k || d) {
            p16(extra, 0x0001); p16(extra, (u ? 8 : 0) + (k ? 8 : 0) + (d ? 8 : 0));
            if (u) p64(extra, c.taille);
            if (k) p64(extra, c.taille_c);
            if (d) p64(extra, c.decalage);
        }
        if (c.aes) {
            p16(extra, 0x9901); p16(extra, 7); p16(extra, 1); extra.push_back('A'); extra.push_back('E');
            extra.push_back(3); p16(extra, c.methode_reelle);
        }
        std::uint16_t version = (u || k || d) ? std::max<std::uint16_t>(c.version, 45) : c.version;
        std::vector<std::uint8_t> t;
        p32(t, 0x02014B50); p16(t, (3 << 8) | 63); p16(t, version); p16(t, c.drapeaux); p16(t, c.methode);
        p16(t, c.heure); p16(t, c.date); p32(t, c.crc);
        p32(t, k ? plein32 : static_cast<std::uint32_t>(c.taille_c));
        p32(t, u ? plein32 : static_cast<std::uint32_t>(c.taille));
        p16(t, static_cast<std::uint32_t>(c.nom.size())); p16(t, static_cast<std::uint32_t>(extra.size()));
        p16(t, 0); p16(t, 0); p16(t, 0); p32(t, c.externe);
        p32(t, d ? plein32 : static_cast<std::uint32_t>(c.decalage));
        t.insert(t.end(), c.nom.begin(), c.nom.end());
        t.insert(t.end(), extra.begin(), extra.end());
        if (auto r = sortir(t); !r) return r;
    }
    const std::uint64_t taille_rc = position_ - debut_rc, n = centraux_.size();
    std::vector<std::uint8_t> t;
    if (n >= 0xFFFF || debut_rc >= plein32 || taille_rc >= plein32) {
        const std::uint64_t fin64 = position_;
        p32(t, 0x06064B50); p64(t, 44); p16(t, (3 << 8) | 63); p16(t, 45); p32(t, 0); p32(t, 0);
        p64(t, n); p64(t, n); p64(t, taille_rc); p64(t, debut_rc);
        p32(t, 0x07064B50); p32(t, 0); p64(t, fin64); p32(t, 1);
    }
    p32(t, 0x06054B50); p16(t, 0); p16(t, 0);
    p16(t, static_cast<std::uint32_t>(std::min<std::uint64_t>(n, 0xFFFF)));
    p16(t, static_cast<std::uint32_t>(std::min<std::uint64_t>(n, 0xFFFF)));
    p32(t, static_cast<std::uint32_t>(std::min<std::uint64_t>(taille_rc, plein32)));
    p32(t, static_cast<std::uint32_t>(std::min<std::uint64_t>(debut_rc, plein32)));
    p16(t, 0);
    if (auto r = sortir(t); !r) return r;
    finalise_ = true;
    return {};
}

ResultatEs<std::unique_ptr<FichierEcriture>> FichierEcriture::creer(const std::filesystem::path& chemin,
                                                                    std::size_t tampon) {
    int fd = ::open(chemin.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return std::unexpected(ErreurEs::systeme(errno));
    return adopter(fd, tampon);
}

std::unique_ptr<FichierEcriture> FichierEcriture::adopter(int fd, std::size_t tampon) {
    return std::unique_ptr<FichierEcriture>(new FichierEcriture(fd, tampon));
}

FichierEcriture::~FichierEcriture() {
    if (fd_ >= 0) ::close(fd_);
}

ResultatEs<void> FichierEcriture::vider() {
    std::size_t fait = 0;
    while (fait < tampon_.size()) {
        ssize_t n = ::write(fd_, tampon_.data() + fait, tampon_.size() - fait);
        if (n < 0) {
            if (errno == EINTR) continue;
            int e = errno;
            tampon_.erase(tampon_.begin(), tampon_.begin() + static_cast<std::ptrdiff_t>(fait));
            return std::unexpected(ErreurEs::systeme(e));
        }
        fait += static_cast<std::size_t>(n);
    }
    tampon_.clear();
    return {};
}

ResultatEs<std::size_t> FichierEcriture::ecrire(std::span<const std::uint8_t> octets) {
    if (tampon_.size() + octets.size() > tampon_.capacity()) {
        if (auto r = vider(); !r) return std::unexpected(r.error());
        if (octets.size() >= tampon_.capacity()) {
            ssize_t n = ::write(fd_, octets.data(), octets.size());
            if (n < 0) return std::unexpected(ErreurEs::systeme(errno));
            return static_cast<std::size_t>(n);
        }
    }
    tampon_.insert(tampon_.end(), octets.begin(), octets.end());
    return octets.size();
}

ResultatEs<std::uint64_t> FichierEcriture::positionner(Origine origine, std::int64_t decalage) {
    if (auto r = vider(); !r) return std::unexpected(r.error());
    int d = origine == Origine::Debut ? SEEK_SET : origine == Origine::Fin ? SEEK_END : SEEK_CUR;
    off_t r = ::lseek(fd_, decalage, d);
    if (r < 0) return std::unexpected(ErreurEs::systeme(errno));
    return static_cast<std::uint64_t>(r);
}

ResultatEs<void> FichierEcriture::synchroniser() {
    if (auto r = vider(); !r) return r;
    while (::fsync(fd_) != 0) {
        if (errno != EINTR) return std::unexpected(ErreurEs::systeme(errno));
    }
    return {};
}

ResultatEs<void> FichierEcriture::fermer() {
    if (auto r = vider(); !r) return r;
    int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && errno != EINTR) return std::unexpected(ErreurEs::systeme(errno));
    return {};
}

} // namespace zizuze::archives
