#include "archives_coeur/7z/entete.hpp"
#include "archives_coeur/base/budget_liste.hpp"

#include <fmt/format.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace zizuze::archives::sz {
namespace {

enum : std::uint8_t {
    kEnd = 0, kHeader = 1, kArchiveProperties = 2, kAdditionalStreamsInfo = 3, kMainStreamsInfo = 4,
    kFilesInfo = 5, kPackInfo = 6, kUnPackInfo = 7, kSubStreamsInfo = 8, kSize = 9, kCRC = 10, kFolder = 11,
    kCodersUnPackSize = 12, kNumUnPackStream = 13, kEmptyStream = 14, kEmptyFile = 15, kAnti = 16, kName = 17,
    kCTime = 18, kATime = 19, kMTime = 20, kWinAttributes = 21, kComment = 22, kEncodedHeader = 23,
    kStartPos = 24, kDummy = 25,
};

// A decoded header is held whole, and every byte of it may describe an item that takes
// tens of bytes once read: both the header and the number of items are bounded.
constexpr std::uint64_t entete_max = 64ULL << 20;
constexpr std::uint64_t elements_max = entrees_liste_max;
constexpr std::uint32_t codeurs_max = 64;
constexpr std::uint32_t flux_codeur_max = 32;

ErreurSz invalide(std::string_view quoi) { return ErreurSz::autre(fmt::format("en-tête 7z invalide : {}", quoi)); }
ErreurSz trop_nombreux(std::string_view quoi) { return ErreurSz{ErreurSz::Genre::Memoire, std::string(quoi), {}}; }

std::uint32_t crc32_de(std::span<const std::uint8_t> o) {
    uLong c = ::crc32(0L, Z_NULL, 0);
    while (!o.empty()) {
        auto n = static_cast<uInt>(std::min<std::size_t>(o.size(), 1u << 30));
        c = ::crc32(c, o.data(), n);
        o = o.subspan(n);
    }
    return static_cast<std::uint32_t>(c);
}

std::uint32_t le32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}
std::uint64_t le64(const std::uint8_t* p) { return le32(p) | std::uint64_t(le32(p + 4)) << 32; }

class Curseur {
public:
    explicit Curseur(std::span<const std::uint8_t> o) : o_(o) {}
    std::size_t reste() const { return o_.size() - p_; }

    ResultatSz<std::uint8_t> octet() {
        if (p_ >= o_.size()) return std::unexpected(invalide("fin des données"));
        return o_[p_++];
    }
    ResultatSz<std::uint64_t> nombre() {
        auto premier = octet();
        if (!premier) return std::unexpected(premier.error());
        std::uint64_t valeur = 0;
        std::uint8_t masque = 0x80;
        for (int i = 0; i < 8; ++i) {
            if ((*premier & masque) == 0) {
                std::uint64_t haut = *premier & (masque - 1u);
                return valeur | (haut << (8 * i));
            }
            auto b = octet();
            if (!b) return std::unexpected(b.error());
            valeur |= std::uint64_t(*b) << (8 * i);
            masque >>= 1;
        }
        return valeur;
    }
    // A count that cannot exceed `max` (checked before anything is allocated for it).
    ResultatSz<std::uint64_t> compte(std::uint64_t max, std::string_view quoi) {
        auto n = nombre();
        if (!n) return n;
        if (*n > max) return std::unexpected(invalide(fmt::format("{} trop nombreux", quoi)));
        return n;
    }
    // A count of listed items: each takes at least `octets_min` bytes of what is left, and
    // there are at most as many as a listing may hold.
    ResultatSz<std::uint64_t> compte_elements(std::uint64_t octets_min, std::string_view quoi) {
        auto n = compte(reste() / octets_min, quoi);
        if (!n) return n;
        if (*n > elements_max) return std::unexpected(trop_nombreux(quoi));
        return n;
    }
    ResultatSz<std::span<const std::uint8_t>> bloc(std::uint64_t n) {
        if (n > reste()) return std::unexpected(invalide("fin des données"));
        auto s = o_.subspan(p_, static_cast<std::size_t>(n));
        p_ += static_cast<std::size_t>(n);
        return s;
    }
    ResultatSz<std::uint32_t> u32() {
        auto b = bloc(4);
        if (!b) return std::unexpected(b.error());
        return le32(b->data());
    }
    ResultatSz<std::uint64_t> u64() {
        auto b = bloc(8);
        if (!b) return std::unexpected(b.error());
        return le64(b->data());
    }
    ResultatSz<void> attendre(std::uint8_t id) {
        auto b = octet();
        if (!b) return std::unexpected(b.error());
        if (*b != id) return std::unexpected(invalide(fmt::format("propriété {} au lieu de {}", *b, id)));
        return {};
    }

private:
    std::span<const std::uint8_t> o_;
    std::size_t p_ = 0;
};

#define ESSAYER(var, expr)                                   \
    auto var##_r = (expr);                                   \
    if (!var##_r) return std::unexpected(var##_r.error());   \
    auto var = std::move(*var##_r)

#define VERIFIER(expr)                                       \
    do {                                                     \
        auto _r = (expr);                                    \
        if (!_r) return std::unexpected(_r.error());         \
    } while (0)

ResultatSz<std::vector<bool>> bits(Curseur& c, std::uint64_t n) {
    if (n > c.reste() * 8) return std::unexpected(invalide("vecteur de bits"));
    std::vector<bool> v(static_cast<std::size_t>(n));
    std::uint8_t courant = 0;
    for (std::size_t i = 0; i < v.size(); ++i) {
        if (i % 8 == 0) {
            ESSAYER(b, c.octet());
            courant = b;
        }
        v[i] = (courant & (0x80 >> (i % 8))) != 0;
    }
    return v;
}

ResultatSz<std::vector<bool>> bits_ou_tous(Curseur& c, std::uint64_t n) {
    ESSAYER(tous, c.octet());
    if (tous) {
        return std::vector<bool>(static_cast<std::size_t>(n), true);
    }
    return bits(c, n);
}

ResultatSz<std::vector<std::optional<std::uint32_t>>> sommes(Curseur& c, std::uint64_t n) {
    ESSAYER(definies, bits_ou_tous(c, n));
    if (std::count(definies.begin(), definies.end(), true) > static_cast<std::ptrdiff_t>(c.reste() / 4))
        return std::unexpected(invalide("sommes de contrôle"));
    std::vector<std::optional<std::uint32_t>> v(definies.size());
    for (std::size_t i = 0; i < v.size(); ++i)
        if (definies[i]) {
            ESSAYER(s, c.u32());
            v[i] = s;
        }
    return v;
}

ResultatSz<void> lire_infos_paquets(Curseur& c, Archive& a) {
    ESSAYER(position, c.nombre());
    ESSAYER(n, c.compte_elements(1, "flux compressés"));
    if (position > UINT64_MAX - 32) return std::unexpected(invalide("position des données"));
    a.debut_paquets = 32 + position;
    a.paquets.assign(static_cast<std::size_t>(n), 0);
    for (;;) {
        ESSAYER(id, c.octet());
        if (id == kEnd) break;
        if (id == kSize) {
            for (auto& t : a.paquets) {
                ESSAYER(v, c.nombre());
                t = v;
            }
        } else if (id == kCRC) {
            VERIFIER(sommes(c, n));
        } else {
            return std::unexpected(invalide("infos des flux compressés"));
        }
    }
    a.positions.clear();
    std::uint64_t p = a.debut_paquets;
    for (auto t : a.paquets) {
        a.positions.push_back(p);
        if (t > UINT64_MAX - p) return std::unexpected(invalide("taille compressée"));
        p += t;
    }
    return {};
}

ResultatSz<Dossier> lire_dossier(Curseur& c) {
    Dossier d;
    ESSAYER(n, c.compte(codeurs_max, "codeurs"));
    if (n == 0) return std::unexpected(invalide("dossier sans codeur"));
    std::uint64_t entrees = 0, sorties = 0;
    for (std::uint64_t i = 0; i < n; ++i) {
        Codeur k;
        ESSAYER(drapeaux, c.octet());
        if (drapeaux & 0x80) return std::unexpected(ErreurSz{ErreurSz::Genre::Methode, "méthodes alternatives", {}});
        ESSAYER(id, c.bloc(drapeaux & 0x0F));
        k.methode.assign(id.begin(), id.end());
        if (drapeaux & 0x10) {
            ESSAYER(ne, c.compte(flux_codeur_max, "flux de codeur"));
            ESSAYER(ns, c.compte(flux_codeur_max, "flux de codeur"));
            k.entrees = static_cast<std::uint32_t>(ne);
            k.sorties = static_cast<std::uint32_t>(ns);
        }
        if (drapeaux & 0x20) {
            ESSAYER(t, c.nombre());
            ESSAYER(p, c.bloc(t));
            k.proprietes.assign(p.begin(), p.end());
        }
        if (k.methode.size() == 4 && std::equal(k.methode.begin(), k.methode.end(), methode_aes)) d.chiffre = true;
        entrees += k.entrees;
        sorties += k.sorties;
        d.codeurs.push_back(std::move(k));
    }
    if (sorties == 0) return std::unexpected(invalide("dossier sans sortie"));
    for (std::uint64_t i = 0; i + 1 < sorties; ++i) {
        Liaison l;
        ESSAYER(e, c.nombre());
        ESSAYER(s, c.nombre());
        if (e >= entrees || s >= sorties) return std::unexpected(invalide("liaison"));
        l.entree = e;
        l.sortie = s;
        d.liaisons.push_back(l);
    }
    if (entrees < d.liaisons.size()) return std::unexpected(invalide("liaisons"));
    const std::uint64_t nb_paquets = entrees - d.liaisons.size();
    if (nb_paquets == 1) {
        for (std::uint64_t i = 0; i < entrees; ++i)
            if (std::none_of(d.liaisons.begin(), d.liaisons.end(), [&](const Liaison& l) { return l.entree == i; })) {
                d.paquets.push_back(i);
                break;
            }
        if (d.paquets.empty()) return std::unexpected(invalide("flux compressé"));
    } else {
        for (std::uint64_t i = 0; i < nb_paquets; ++i) {
            ESSAYER(e, c.nombre());
            if (e >= entrees) return std::unexpected(invalide("flux compressé"));
            d.paquets.push_back(e);
        }
    }
    d.tailles.assign(static_cast<std::size_t>(sorties), 0);
    return d;
}

ResultatSz<void> lire_infos_dossiers(Curseur& c, Archive& a) {
    VERIFIER(c.attendre(kFolder));
    ESSAYER(n, c.compte_elements(2, "dossiers"));
    ESSAYER(externe, c.octet());
    if (externe != 0) return std::unexpected(invalide("dossiers externes"));
    a.dossiers.clear();
    std::uint64_t paquet = 0;
    for (std::uint64_t i = 0; i < n; ++i) {
        ESSAYER(d, lire_dossier(c));
        d.premier_paquet = paquet;
        paquet += d.paquets.size();
        a.dossiers.push_back(std::move(d));
    }
    if (paquet > a.paquets.size()) return std::unexpected(invalide("flux compressés manquants"));
    VERIFIER(c.attendre(kCodersUnPackSize));
    for (auto& d : a.dossiers)
        for (auto& t : d.tailles) {
            ESSAYER(v, c.nombre());
            t = v;
        }
    for (;;) {
        ESSAYER(id, c.octet());
        if (id == kEnd) break;
        if (id != kCRC) return std::unexpected(invalide("infos des dossiers"));
        ESSAYER(s, sommes(c, a.dossiers.size()));
        for (std::size_t i = 0; i < s.size(); ++i) a.dossiers[i].crc = s[i];
    }
    for (const auto& d : a.dossiers)
        if (!d.sortie_principale()) return std::unexpected(invalide("sortie du dossier"));
    return {};
}

struct FluxFichier {
    std::uint64_t taille = 0;
    std::optional<std::uint32_t> crc;
    std::uint64_t dossier = 0;
};

ResultatSz<std::vector<FluxFichier>> lire_sous_flux(Curseur* c, Archive& a) {
    for (auto& d : a.dossiers) d.sous_flux = 1;
    std::optional<std::uint8_t> id;
    auto suivant = [&]() -> ResultatSz<std::uint8_t> {
        if (!c) return std::uint8_t(kEnd);
        return c->octet();
    };
    {
        ESSAYER(b, suivant());
        id = b;
    }
    if (*id == kNumUnPackStream) {
        std::uint64_t total = 0;
        for (auto& d : a.dossiers) {
            ESSAYER(n, c->compte(c->reste() * 8 + 1, "fichiers d'un dossier"));
            d.sous_flux = n;
            total += n;
            if (total > elements_max) return std::unexpected(trop_nombreux("fichiers d'un dossier"));
        }
        ESSAYER(b, suivant());
        id = b;
    }
    std::vector<FluxFichier> v;
    const bool tailles = *id == kSize;
    for (std::size_t i = 0; i < a.dossiers.size(); ++i) {
        const Dossier& d = a.dossiers[i];
        if (d.sous_flux == 0) continue;
        const std::uint64_t total = d.taille_principale();
        std::uint64_t somme = 0;
        if (d.sous_flux > 1 && !tailles) return std::unexpected(invalide("tailles des fichiers"));
        if (d.sous_flux - 1 > (c ? c->reste() : 0)) return std::unexpected(invalide("tailles des fichiers"));
        for (std::uint64_t k = 0; k + 1 < d.sous_flux; ++k) {
            ESSAYER(t, c->nombre());
            if (t > total - somme) return std::unexpected(invalide("tailles des fichiers"));
            somme += t;
            v.push_back({t, std::nullopt, i});
        }
        v.push_back({total - somme, std::nullopt, i});
        if (d.sous_flux == 1 && d.crc) v.back().crc = d.crc;
    }
    if (tailles) {
        ESSAYER(b, suivant());
        id = b;
    }
    while (*id != kEnd) {
        if (*id == kCRC) {
            std::size_t inconnues = 0;
            for (const auto& d : a.dossiers)
                if (!(d.sous_flux == 1 && d.crc)) inconnues += static_cast<std::size_t>(d.sous_flux);
            ESSAYER(s, sommes(*c, inconnues));
            std::size_t k = 0, f = 0;
            for (const auto& d : a.dossiers) {
                if (d.sous_flux == 1 && d.crc) {
                    ++f;
                    continue;
                }
                for (std::uint64_t j = 0; j < d.sous_flux; ++j, ++f, ++k) v[f].crc = s[k];
            }
        } else {
            return std::unexpected(invalide("infos des fichiers compressés"));
        }
        ESSAYER(b, suivant());
        id = b;
    }
    return v;
}

ResultatSz<std::vector<FluxFichier>> lire_infos_flux(Curseur& c, Archive& a) {
    ESSAYER(id0, c.octet());
    std::uint8_t id = id0;
    if (id == kPackInfo) {
        VERIFIER(lire_infos_paquets(c, a));
        ESSAYER(b, c.octet());
        id = b;
    }
    if (id == kUnPackInfo) {
        VERIFIER(lire_infos_dossiers(c, a));
        ESSAYER(b, c.octet());
        id = b;
    }
    std::vector<FluxFichier> flux;
    if (id == kSubStreamsInfo) {
        ESSAYER(v, lire_sous_flux(&c, a));
        flux = std::move(v);
        ESSAYER(b, c.octet());
        id = b;
    } else {
        ESSAYER(v, lire_sous_flux(nullptr, a));
        flux = std::move(v);
    }
    if (id != kEnd) return std::unexpected(invalide("infos des flux"));
    return flux;
}

ResultatSz<void> lire_temps(Curseur& c, std::vector<Fichier>& fichiers, bool modification) {
    ESSAYER(definis, bits_ou_tous(c, fichiers.size()));
    ESSAYER(externe, c.octet());
    if (externe) return std::unexpected(invalide("dates externes"));
    for (std::size_t i = 0; i < fichiers.size(); ++i)
        if (definis[i]) {
            ESSAYER(t, c.u64());
            if (modification) fichiers[i].mtime = t;
        }
    return {};
}

ResultatSz<void> lire_infos_fichiers(Curseur& c, Archive& a, const std::vector<FluxFichier>& flux) {
    ESSAYER(n, c.nombre());
    // Properties first, so that the file count is checked against the bits that describe it
    // before anything is allocated for it.
    std::vector<std::pair<std::uint8_t, std::span<const std::uint8_t>>> proprietes;
    std::span<const std::uint8_t> vides_brut;
    for (;;) {
        ESSAYER(id, c.octet());
        if (id == kEnd) break;
        ESSAYER(taille, c.nombre());
        ESSAYER(corps, c.bloc(taille));
        if (id == kEmptyStream) vides_brut = corps;
        proprietes.emplace_back(id, corps);
    }
    if (n > flux.size() + vides_brut.size() * 8) return std::unexpected(invalide("nombre de fichiers"));
    if (n > elements_max) return std::unexpected(trop_nombreux("fichiers"));
    // Each name ends with two zero bytes, after the byte that says the names are inline.
    for (const auto& [id, corps] : proprietes)
        if (id == kName && n > 0 && 2 * n + 1 > corps.size()) return std::unexpected(invalide("noms"));
    std::vector<Fichier> fichiers(static_cast<std::size_t>(n));
    std::vector<bool> vides, fichiers_vides, antis;
    std::size_t nb_vides = 0;
    if (!vides_brut.empty()) {
        Curseur p(vides_brut);
        ESSAYER(v, bits(p, n));
        vides = std::move(v);
        nb_vides = static_cast<std::size_t>(std::count(vides.begin(), vides.end(), true));
    }
    if (n - nb_vides != flux.size()) return std::unexpected(invalide("fichiers et flux"));
    fichiers_vides.assign(nb_vides, false);
    antis.assign(nb_vides, false);
    for (const auto& [id, corps] : proprietes) {
        Curseur p(corps);
        switch (id) {
        case kEmptyFile: {
            ESSAYER(v, bits(p, nb_vides));
            fichiers_vides = std::move(v);
            break;
        }
        case kAnti: {
            ESSAYER(v, bits(p, nb_vides));
            antis = std::move(v);
            break;
        }
        case kName: {
            ESSAYER(externe, p.octet());
            if (externe) return std::unexpected(invalide("noms externes"));
            ESSAYER(reste, p.bloc(p.reste()));
            std::size_t debut = 0, f = 0;
            for (std::size_t i = 0; i + 1 < reste.size() && f < fichiers.size(); i += 2) {
                if (reste[i] == 0 && reste[i + 1] == 0) {
                    fichiers[f++].nom = nom_de_utf16le(reste.subspan(debut, i - debut));
                    debut = i + 2;
                }
            }
            if (f != fichiers.size()) return std::unexpected(invalide("noms"));
            break;
        }
        case kMTime:
        case kCTime:
        case kATime:
            VERIFIER(lire_temps(p, fichiers, id == kMTime));
            break;
        case kWinAttributes: {
            ESSAYER(definis, bits_ou_tous(p, n));
            ESSAYER(externe, p.octet());
            if (externe) return std::unexpected(invalide("attributs externes"));
            for (std::size_t i = 0; i < fichiers.size(); ++i)
                if (definis[i]) {
                    ESSAYER(v, p.u32());
                    fichiers[i].attributs = v;
                }
            break;
        }
        default:
            break;  // kEmptyStream (done), kDummy, kStartPos and unknown properties
        }
    }
    std::size_t k_flux = 0, k_vide = 0;
    for (std::size_t i = 0; i < fichiers.size(); ++i) {
        Fichier& f = fichiers[i];
        if (!vides.empty() && vides[i]) {
            f.a_flux = false;
            f.repertoire = !fichiers_vides[k_vide];
            f.anti = antis[k_vide];
            ++k_vide;
            continue;
        }
        f.a_flux = true;
        f.taille = flux[k_flux].taille;
        f.crc = flux[k_flux].crc;
        f.dossier = flux[k_flux].dossier;
        ++k_flux;
    }
    a.fichiers = std::move(fichiers);
    return {};
}

ResultatSz<std::vector<FluxFichier>> lire_entete(Curseur& c, Archive& a) {
    std::vector<FluxFichier> flux;
    ESSAYER(id0, c.octet());
    std::uint8_t id = id0;
    if (id == kArchiveProperties) {
        for (;;) {
            ESSAYER(t, c.octet());
            if (t == 0) break;
            ESSAYER(taille, c.nombre());
            VERIFIER(c.bloc(taille));
        }
        ESSAYER(b, c.octet());
        id = b;
    }
    if (id == kAdditionalStreamsInfo) {
        Archive ignoree;
        VERIFIER(lire_infos_flux(c, ignoree));
        ESSAYER(b, c.octet());
        id = b;
    }
    if (id == kMainStreamsInfo) {
        ESSAYER(v, lire_infos_flux(c, a));
        flux = std::move(v);
        ESSAYER(b, c.octet());
        id = b;
    }
    if (id == kFilesInfo) {
        VERIFIER(lire_infos_fichiers(c, a, flux));
        ESSAYER(b, c.octet());
        id = b;
    } else if (!flux.empty()) {
        // Streams without a file list: unnamed files.
        for (const auto& f : flux) {
            Fichier x;
            x.taille = f.taille;
            x.crc = f.crc;
            x.dossier = f.dossier;
            a.fichiers.push_back(std::move(x));
        }
    }
    if (id != kEnd) return std::unexpected(invalide("fin de l'en-tête"));
    return flux;
}

void finir(Archive& a) {
    a.fichiers_du_dossier.assign(a.dossiers.size(), {});
    for (std::size_t i = 0; i < a.fichiers.size(); ++i)
        if (a.fichiers[i].a_flux && a.fichiers[i].dossier) a.fichiers_du_dossier[*a.fichiers[i].dossier].push_back(i);
    a.solide = std::any_of(a.dossiers.begin(), a.dossiers.end(), [](const Dossier& d) { return d.sous_flux > 1; });
}

ResultatSz<void> lire_exactement(Flux& flux, std::uint64_t position, std::span<std::uint8_t> o) {
    auto p = flux.positionner(Origine::Debut, static_cast<std::int64_t>(position));
    if (!p) return std::unexpected(ErreurSz{ErreurSz::Genre::Es, {}, p.error()});
    auto n = flux.lire_plein(o);
    if (!n) return std::unexpected(ErreurSz{ErreurSz::Genre::Es, {}, n.error()});
    if (*n != o.size())
        return std::unexpected(
            ErreurSz{ErreurSz::Genre::Es, {}, ErreurEs::simple(GenreEs::FinInattendue, "fin de fichier inattendue")});
    return {};
}

// Decodes the folders of an encoded header into one buffer.
ResultatSz<std::vector<std::uint8_t>> decoder_entete(Flux& flux, Archive& a, CacheCles& cles) {
    std::vector<std::uint8_t> sortie;
    for (std::size_t i = 0; i < a.dossiers.size(); ++i) {
        const std::uint64_t taille = a.dossiers[i].taille_principale();
        if (taille > entete_max - sortie.size())
            return std::unexpected(ErreurSz{ErreurSz::Genre::Memoire, "en-tête", {}});
        ESSAYER(lecteur, ouvrir_dossier(flux, a, i, cles));
        const std::size_t debut = sortie.size();
        std::uint64_t reste = taille;
        while (reste > 0) {
            // Grows with what is really decoded, never by the declared size alone.
            const std::size_t morceau = static_cast<std::size_t>(std::min<std::uint64_t>(reste, 1 << 20));
            const std::size_t avant = sortie.size();
            sortie.resize(avant + morceau);
            auto n = lecteur->lire_plein(std::span<std::uint8_t>(sortie.data() + avant, morceau));
            if (!n) return std::unexpected(ErreurSz::depuis_es(n.error()));
            if (*n != morceau) return std::unexpected(ErreurSz::autre("en-tête compressé tronqué (eof)"));
            reste -= morceau;
        }
        if (a.dossiers[i].crc &&
            crc32_de(std::span<const std::uint8_t>(sortie.data() + debut, sortie.size() - debut)) != *a.dossiers[i].crc)
            return std::unexpected(ErreurSz{ErreurSz::Genre::Somme, "en-tête", {}});
    }
    return sortie;
}

} // namespace

ResultatSz<void> analyser_entete(std::span<const std::uint8_t> octets, Archive& archive) {
    Curseur c(octets);
    VERIFIER(c.attendre(kHeader));
    VERIFIER(lire_entete(c, archive));
    finir(archive);
    return {};
}

ResultatSz<Archive> lire_archive(Flux& flux, CacheCles& cles) {
    std::uint8_t tete[32];
    auto fin = flux.positionner(Origine::Fin, 0);
    if (!fin) return std::unexpected(ErreurSz{ErreurSz::Genre::Es, {}, fin.error()});
    const std::uint64_t longueur = *fin;
    if (longueur < 32) {
        auto p = flux.positionner(Origine::Debut, 0);
        if (!p) return std::unexpected(ErreurSz{ErreurSz::Genre::Es, {}, p.error()});
        std::uint8_t debut[6] = {};
        auto n = flux.lire_plein(std::span<std::uint8_t>(debut, std::min<std::uint64_t>(6, longueur)));
        if (!n) return std::unexpected(ErreurSz{ErreurSz::Genre::Es, {}, n.error()});
        if (*n < 6 || std::memcmp(debut, signature, 6) != 0) return std::unexpected(ErreurSz{ErreurSz::Genre::Signature, {}, {}});
        return std::unexpected(ErreurSz{ErreurSz::Genre::Es, {}, ErreurEs::simple(GenreEs::FinInattendue, "fin de fichier inattendue")});
    }
    VERIFIER(lire_exactement(flux, 0, tete));
    if (std::memcmp(tete, signature, 6) != 0) return std::unexpected(ErreurSz{ErreurSz::Genre::Signature, {}, {}});
    // The start header's checksum first: random bytes after a signature are damage, not a
    // version from the future.
    if (crc32_de(std::span<const std::uint8_t>(tete + 12, 20)) != le32(tete + 8))
        return std::unexpected(ErreurSz{ErreurSz::Genre::Somme, "en-tête de départ", {}});
    if (tete[6] != 0) return std::unexpected(ErreurSz{ErreurSz::Genre::Methode, fmt::format("version 7z {}.{}", tete[6], tete[7]), {}});
    const std::uint64_t decalage = le64(tete + 12), taille = le64(tete + 20);
    const std::uint32_t crc = le32(tete + 28);
    Archive a;
    if (taille == 0) return a;  // an empty archive
    if (decalage > longueur || taille > longueur || 32 + decalage > longueur - taille)
        return std::unexpected(
            ErreurSz{ErreurSz::Genre::Es, {}, ErreurEs::simple(GenreEs::FinInattendue, "fin de fichier inattendue")});
    if (taille > entete_max) return std::unexpected(ErreurSz{ErreurSz::Genre::Memoire, "en-tête", {}});
    std::vector<std::uint8_t> entete(static_cast<std::size_t>(taille));
    VERIFIER(lire_exactement(flux, 32 + decalage, entete));
    if (crc32_de(entete) != crc) return std::unexpected(ErreurSz{ErreurSz::Genre::Somme, "en-tête", {}});

    bool chiffre = false;
    for (int profondeur = 0;; ++profondeur) {
        if (profondeur > 4) return std::unexpected(invalide("en-têtes imbriqués"));
        Curseur c(entete);
        ESSAYER(id, c.octet());
        if (id == kHeader) {
            auto r = lire_entete(c, a);
            if (!r) {
                if (a.entete_chiffre && cles.a_mdp()) return std::unexpected(ErreurSz{ErreurSz::Genre::MotDePasseDouteux, {}, {}});
                return std::unexpected(r.error());
            }
            finir(a);
            return a;
        }
        if (id != kEncodedHeader) return std::unexpected(invalide("type d'en-tête"));
        Archive codee;
        auto infos = lire_infos_flux(c, codee);
        if (!infos) {
            if (a.entete_chiffre && cles.a_mdp()) return std::unexpected(ErreurSz{ErreurSz::Genre::MotDePasseDouteux, {}, {}});
            return std::unexpected(infos.error());
        }
        for (const auto& d : codee.dossiers) chiffre = chiffre || d.chiffre;
        ESSAYER(decode, decoder_entete(flux, codee, cles));
        entete = std::move(decode);
        a = Archive{};
        a.entete_chiffre = chiffre;
    }
}

std::optional<std::uint64_t> Dossier::sortie_principale() const {
    for (std::uint64_t s = 0; s < tailles.size(); ++s)
        if (std::none_of(liaisons.begin(), liaisons.end(), [&](const Liaison& l) { return l.sortie == s; })) return s;
    return std::nullopt;
}

std::uint64_t Dossier::taille_principale() const {
    auto s = sortie_principale();
    return s && *s < tailles.size() ? tailles[*s] : 0;
}

} // namespace zizuze::archives::sz
