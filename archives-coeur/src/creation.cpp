#include "archives_coeur/creation.hpp"
#include "archives_coeur/7z/creation.hpp"
#include "archives_coeur/compression/compresseur.hpp"
#include "archives_coeur/compression/deflate_parallele.hpp"
#include "archives_coeur/base/flux.hpp"
#include "archives_coeur/base/temporaire.hpp"
#include "archives_coeur/base/texte.hpp"
#include "archives_coeur/base/volumes.hpp"
#include "archives_coeur/risques.hpp"
#include "archives_coeur/zip/ecrivain.hpp"
#include "archives_coeur/zip/noms.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <memory>
#include <system_error>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>

namespace zizuze::archives {
namespace fs = std::filesystem;
namespace {

std::optional<Horodatage> horodatage(const struct stat& st) {
    return Horodatage{static_cast<std::int64_t>(st.st_mtim.tv_sec), static_cast<std::uint32_t>(st.st_mtim.tv_nsec)};
}

Resultat parcourir_source(const fs::path& chemin, const std::string& nom, const struct stat& st,
                          std::vector<ElementSource>& liste, ControleTache& controle, int profondeur) {
    if (profondeur > 200) return {};
    if (S_ISDIR(st.st_mode)) {
        liste.push_back({chemin, nom, horodatage(st), 0, true});
        DIR* d = ::opendir(chemin.c_str());
        if (!d) return std::unexpected(erreur_archive_depuis_es(ErreurEs::systeme(errno)));
        std::vector<std::string> noms;
        while (dirent* e = ::readdir(d)) {
            std::string_view n = e->d_name;
            if (n == "." || n == "..") continue;
            noms.emplace_back(n);
        }
        ::closedir(d);
        std::sort(noms.begin(), noms.end());
        for (const std::string& n : noms) {
            if (auto v = verifier_pause_annulation(controle); !v) return v;
            const fs::path enfant = chemin / n;
            struct stat se{};
            if (::lstat(enfant.c_str(), &se) != 0 || S_ISLNK(se.st_mode)) continue;
            if (auto r = parcourir_source(enfant, nom + "/" + nom_stocke(n), se, liste, controle, profondeur + 1); !r)
                return r;
        }
        return {};
    }
    if (S_ISREG(st.st_mode))
        liste.push_back({chemin, nom, horodatage(st), static_cast<std::uint64_t>(st.st_size), false});
    return {};
}

// A source's name goes into the archive with its own bytes, UTF-8 or not.
std::string nom_de_source(const std::string& source) {
    std::string s = source;
    while (s.size() > 1 && s.back() == '/') s.pop_back();
    std::string dernier = fs::path(s).filename().string();
    if (dernier.empty() || dernier == "." || dernier == ".." || s == "/") return "disque";
    return nom_stocke(dernier);
}

int niveau_zstd(std::uint32_t niveau) {
    static constexpr int table[10] = {1, 1, 2, 3, 5, 7, 9, 12, 15, 19};
    return table[std::min<std::uint32_t>(niveau, 9)];
}

// Counted reading of a source file: pause and cancel first, then one read.
ResultatEs<std::size_t> lire_en_comptant(ControleTache& controle, Lecteur& fichier, std::span<std::uint8_t> t) {
    if (!verifier_pause_annulation(controle)) return std::unexpected(erreur_annulation());
    auto n = fichier.lire(t);
    if (n) controle.octets_faits.fetch_add(*n, std::memory_order_relaxed);
    return n;
}

ErreurArchive depuis_ecrivain(const ErreurEcrivainZip& e) {
    if (e.es) return erreur_archive_depuis_es(e.erreur);
    return Corrompue{e.message};
}

// Files up to this size are deflated ahead, whole in memory, on the pool.
constexpr std::uint64_t membre_anticipe_max = 64ULL << 20;
// Source bytes read ahead at most, all members in flight together.
constexpr std::uint64_t octets_anticipes_max = 256ULL << 20;

Resultat ecrire_zip(Ecrivain& sortie, const std::vector<ElementSource>& elements, const OptionsCreation& o,
                    ControleTache& controle) {
    EcrivainZip zip(sortie);
    std::vector<std::uint8_t> tampon(65536);
    const std::uint32_t niveau = std::min<std::uint32_t>(o.niveau, 9);
    // Deflate members are independent: with more than one processor, files are deflated
    // ahead on a pool and written in the order of the list.
    const unsigned fils = niveau > 0 && !o.mdp ? fils_disponibles() : 1;
    auto anticipe = [&](const ElementSource& e) {
        return fils > 1 && !e.dossier && e.taille <= membre_anticipe_max;
    };
    struct Attente {
        std::size_t index;
        std::uint64_t octets;
        std::future<ResultatEs<MembreCompresse>> resultat;
    };
    std::deque<Attente> en_vol;
    std::uint64_t octets_en_vol = 0;
    std::size_t prochain = 0;
    std::optional<PoolTaches> pool;
    if (fils > 1) {
        try {
            pool.emplace(fils);
        } catch (const std::system_error&) {
            // No thread to spare (the user's process limit): every member is written here.
        }
    }
    // Tasks still queued when this returns early find the stop and do nothing.
    auto arret = std::make_shared<std::atomic<bool>>(false);
    struct Arret {
        std::shared_ptr<std::atomic<bool>> a;
        ~Arret() { a->store(true); }
    } garde_arret{arret};

    for (std::size_t i = 0; i < elements.size(); ++i) {
        const ElementSource& e = elements[i];
        if (auto v = verifier_pause_annulation(controle); !v) return v;
        while (pool && prochain < elements.size() && en_vol.size() < 4 * fils && octets_en_vol < octets_anticipes_max) {
            const ElementSource& s = elements[prochain];
            if (anticipe(s)) {
                auto promesse = std::make_shared<std::promise<ResultatEs<MembreCompresse>>>();
                en_vol.push_back(Attente{prochain, s.taille, promesse->get_future()});
                octets_en_vol += s.taille;
                pool->soumettre([promesse, chemin = s.chemin, n = static_cast<int>(niveau), &controle, arret] {
                    if (arret->load()) {
                        promesse->set_value(std::unexpected(erreur_annulation()));
                        return;
                    }
                    promesse->set_value(compresser_membre(chemin, n, membre_anticipe_max, controle));
                });
            }
            ++prochain;
        }
        controle.definir_nom_courant(e.nom);
        OptionsEntreeZip opt;
        auto d = date_zip(e.modifie ? std::optional<std::int64_t>(e.modifie->secondes) : std::nullopt);
        opt.date_dos = d.date;
        opt.heure_dos = d.heure;
        if (e.dossier) {
            opt.mode_unix = 040755;
            if (auto r = zip.ajouter_dossier(e.nom, opt); !r) return std::unexpected(depuis_ecrivain(r.error()));
            continue;
        }
        opt.mode_unix = 0100644;
        opt.stocker = niveau == 0;
        opt.niveau = static_cast<int>(std::max<std::uint32_t>(niveau, 1));
        opt.grand = e.taille >= 0xFFFF0000ULL;
        opt.mdp = o.mdp;
        std::optional<MembreCompresse> m;
        if (!en_vol.empty() && en_vol.front().index == i) {
            Attente a = std::move(en_vol.front());
            en_vol.pop_front();
            octets_en_vol -= a.octets;
            auto r = a.resultat.get();
            if (!r) return std::unexpected(erreur_archive_depuis_es(r.error()));
            m = std::move(*r);
        }
        if (m && !m->trop_grand) {
            opt.deja_compresse = true;
            if (auto r = zip.commencer_fichier(e.nom, opt); !r) return std::unexpected(depuis_ecrivain(r.error()));
            if (auto r = zip.ecrire_compresse(m->flux, m->crc, m->taille); !r)
                return std::unexpected(depuis_ecrivain(r.error()));
            if (auto r = zip.finir_fichier(); !r) return std::unexpected(depuis_ecrivain(r.error()));
            controle.entrees_faites.fetch_add(1, std::memory_order_relaxed);
            continue;
        }
        auto f = FichierLecture::ouvrir_source(e.chemin);
        if (!f) return std::unexpected(erreur_archive_depuis_es(f.error()));
        if (auto r = zip.commencer_fichier(e.nom, opt); !r) return std::unexpected(depuis_ecrivain(r.error()));
        for (;;) {
            auto n = lire_en_comptant(controle, **f, tampon);
            if (!n) return std::unexpected(erreur_archive_depuis_es(n.error()));
            if (*n == 0) break;
            if (auto r = zip.ecrire(std::span<const std::uint8_t>(tampon.data(), *n)); !r)
                return std::unexpected(depuis_ecrivain(r.error()));
        }
        if (auto r = zip.finir_fichier(); !r) return std::unexpected(depuis_ecrivain(r.error()));
        controle.entrees_faites.fetch_add(1, std::memory_order_relaxed);
    }
    if (auto r = zip.finaliser(); !r) return std::unexpected(depuis_ecrivain(r.error()));
    return {};
}

void octal(std::uint8_t* champ, std::size_t largeur, std::uint64_t valeur) {
    // largeur - 1 digits and a NUL; larger values in base 256.
    std::uint64_t max = largeur - 1 >= 22 ? UINT64_MAX : (std::uint64_t(1) << (3 * (largeur - 1))) - 1;
    if (valeur <= max) {
        std::string s = fmt::format("{:0{}o}", valeur, largeur - 1);
        std::memcpy(champ, s.data(), largeur - 1);
        champ[largeur - 1] = 0;
        return;
    }
    std::memset(champ, 0, largeur);
    champ[0] = 0x80;
    for (std::size_t i = largeur; i-- > 1 && valeur; valeur >>= 8) champ[i] = static_cast<std::uint8_t>(valeur);
}

Resultat ecrire_tar(Compresseur& c, const std::vector<ElementSource>& elements, ControleTache& controle) {
    static const std::uint8_t zeros[1024] = {};
    std::vector<std::uint8_t> tampon(8192);
    auto es = [](const ErreurEs& e) { return std::unexpected(erreur_archive_depuis_es(e)); };
    auto ecrire_entete = [&](const std::string& nom, const ElementSource& e, std::uint64_t taille, char type) -> ResultatEs<void> {
        if (nom.size() > 100) {
            const std::uint64_t n = nom.size() + 1;
            auto t = entete_tar("././@LongLink", e, n, 'L');
            if (auto r = c.ecrire_tout(t); !r) return r;
            if (auto r = c.ecrire_tout(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(nom.data()), nom.size())); !r) return r;
            if (auto r = c.ecrire_tout(std::span<const std::uint8_t>(zeros, 1 + (512 - n % 512) % 512)); !r) return r;
        }
        auto t = entete_tar(nom, e, taille, type);
        return c.ecrire_tout(t);
    };
    for (const ElementSource& e : elements) {
        if (auto v = verifier_pause_annulation(controle); !v) return v;
        controle.definir_nom_courant(e.nom);
        if (e.dossier) {
            if (auto r = ecrire_entete(e.nom + "/", e, 0, '5'); !r) return es(r.error());
            continue;
        }
        auto f = FichierLecture::ouvrir_source(e.chemin);
        if (!f) return es(f.error());
        auto taille = (*f)->taille();
        if (!taille) return es(taille.error());
        if (auto r = ecrire_entete(e.nom, e, *taille, '0'); !r) return es(r.error());
        std::uint64_t reste = *taille;
        while (reste > 0) {
            auto n = lire_en_comptant(controle, **f, std::span<std::uint8_t>(tampon.data(), std::min<std::uint64_t>(reste, tampon.size())));
            if (!n) return es(n.error());
            if (*n == 0) return std::unexpected(Tronquee{});  // the file shrank while read
            if (auto r = c.ecrire_tout(std::span<const std::uint8_t>(tampon.data(), *n)); !r) return es(r.error());
            reste -= *n;
        }
        if (auto bourrage = (512 - *taille % 512) % 512)
            if (auto r = c.ecrire_tout(std::span<const std::uint8_t>(zeros, bourrage)); !r) return es(r.error());
        controle.entrees_faites.fetch_add(1, std::memory_order_relaxed);
    }
    if (auto r = c.ecrire_tout(std::span<const std::uint8_t>(zeros, 1024)); !r) return es(r.error());
    if (auto r = c.finir(); !r) return es(r.error());
    return {};
}

Resultat ecrire_format(Ecrivain& sortie, const std::vector<ElementSource>& elements, const OptionsCreation& o,
                       ControleTache& controle) {
    switch (o.format) {
    case FormatCreation::Zip: return ecrire_zip(sortie, elements, o, controle);
    case FormatCreation::SeptZ: return ecrire_archive_7z(sortie, elements, o, controle);
    case FormatCreation::TarGz:
    case FormatCreation::TarZst: {
        auto c = o.format == FormatCreation::TarGz
                     ? compresseur_gzip(sortie, static_cast<int>(std::min<std::uint32_t>(o.niveau, 9)))
                     : compresseur_zstd(sortie, niveau_zstd(o.niveau));
        if (!c) return std::unexpected(erreur_archive_depuis_es(c.error()));
        return ecrire_tar(**c, elements, controle);
    }
    }
    return std::unexpected(NonPrisEnCharge{"format"});
}

} // namespace

std::optional<FormatCreation> lire_format_creation(std::string_view t) {
    if (t == "zip") return FormatCreation::Zip;
    if (t == "7z") return FormatCreation::SeptZ;
    if (t == "tgz" || t == "tar.gz") return FormatCreation::TarGz;
    if (t == "tzst" || t == "tar.zst") return FormatCreation::TarZst;
    return std::nullopt;
}

std::array<std::uint8_t, 512> entete_tar(std::string_view nom, const ElementSource& e, std::uint64_t taille, char type) {
    std::array<std::uint8_t, 512> t{};
    std::memcpy(t.data(), nom.data(), std::min<std::size_t>(nom.size(), 100));
    if (type == 0) type = e.dossier ? '5' : '0';
    octal(t.data() + 100, 8, e.dossier ? 0755 : 0644);
    octal(t.data() + 124, 12, type == '5' ? 0 : taille);
    std::int64_t mtime = e.modifie && e.modifie->secondes >= 0 ? e.modifie->secondes : 0;
    octal(t.data() + 136, 12, static_cast<std::uint64_t>(mtime));
    t[156] = static_cast<std::uint8_t>(type);
    std::memcpy(t.data() + 257, "ustar  ", 8);  // GNU magic and version, NUL-terminated
    std::memset(t.data() + 148, ' ', 8);
    std::uint32_t somme = 0;
    for (std::uint8_t b : t) somme += b;
    std::string s = fmt::format("{:06o}", somme);
    std::memcpy(t.data() + 148, s.data(), 6);
    t[154] = 0;
    t[155] = ' ';
    return t;
}

std::expected<std::vector<ElementSource>, ErreurArchive>
rassembler_sources(const std::vector<std::string>& sources, ControleTache& controle) {
    std::vector<ElementSource> liste;
    std::map<std::string, std::uint64_t> collisions;
    for (const std::string& source : sources) {
        if (auto v = verifier_pause_annulation(controle); !v) return std::unexpected(v.error());
        struct stat st{};
        if (::lstat(source.c_str(), &st) != 0) return std::unexpected(erreur_archive_depuis_es(ErreurEs::systeme(errno)));
        if (S_ISLNK(st.st_mode)) continue;
        std::string nom = nom_de_source(source);
        std::uint64_t n = ++collisions[cle_sans_casse(nom)];
        if (n >= 2) {
            auto point = nom.rfind('.');
            if (!S_ISDIR(st.st_mode) && point != std::string::npos && point > 0)
                nom = fmt::format("{} ({}).{}", nom.substr(0, point), n, nom.substr(point + 1));
            else
                nom = fmt::format("{} ({})", nom, n);
        }
        if (auto r = parcourir_source(source, nom, st, liste, controle, 0); !r) return std::unexpected(r.error());
    }
    return liste;
}

std::expected<std::vector<std::string>, ErreurArchive>
creer_archive(const fs::path& sortie, const std::vector<ElementSource>& elements, const OptionsCreation& o,
              ControleTache& controle) {
    if (o.mdp && (o.format == FormatCreation::TarGz || o.format == FormatCreation::TarZst))
        return std::unexpected(NonPrisEnCharge{"mot de passe : zip ou 7z seulement"});
    std::uint64_t total = 0, fichiers = 0;
    for (const ElementSource& e : elements) {
        total += e.taille;
        if (!e.dossier) ++fichiers;
    }
    controle.octets_total.store(total, std::memory_order_relaxed);
    controle.entrees_total.store(fichiers, std::memory_order_relaxed);

    const fs::path dossier = sortie.parent_path();
    if (!dossier.empty()) {
        std::error_code ec;
        fs::create_directories(dossier, ec);
        if (ec) return std::unexpected(erreur_archive_depuis_es(ErreurEs::systeme(ec.value())));
    }

    if (o.volume) {
        const std::string base = sortie.string();
        auto volumes = std::make_unique<EcrivainVolumes>(base, std::max<std::uint64_t>(*o.volume, 4096));
        EcrivainPartage partage(std::move(volumes));
        Resultat r = ecrire_format(partage, elements, o, controle);
        auto repris = partage.reprendre();
        const std::size_t parties = repris->nombre_parties();
        repris->fermer();
        if (!r) {
            for (std::size_t i = 0; i < parties; ++i) {
                std::error_code ec;
                fs::remove(nom_volume(base, i), ec);
            }
            return std::unexpected(r.error());
        }
        // Pieces of an older, longer set under the same name would be joined to this one
        // by the next reading: they go.
        for (std::size_t i = std::max<std::size_t>(parties, 1);; ++i) {
            std::error_code ec;
            if (!fs::is_regular_file(fs::symlink_status(nom_volume(base, i), ec))) break;
            fs::remove(nom_volume(base, i), ec);
        }
        if (parties <= 1) {
            const fs::path premier = nom_volume(base, 0);
            std::error_code ec;
            if (fs::exists(premier, ec)) {
                fs::rename(premier, sortie, ec);
                if (ec) return std::unexpected(erreur_archive_depuis_es(ErreurEs::systeme(ec.value())));
            }
            return std::vector<std::string>{base};
        }
        std::vector<std::string> noms;
        for (std::size_t i = 0; i < parties; ++i) noms.push_back(nom_volume(base, i));
        return noms;
    }

    auto t = creer_temporaire_sortie(sortie, O_RDWR);
    if (!t) return std::unexpected(erreur_archive_depuis_es(t.error()));
    const fs::path temporaire = t->chemin;
    std::unique_ptr<FichierEcriture> fichier = FichierEcriture::adopter(t->fd, 1048576);
    auto echec = [&](ErreurArchive e) -> std::expected<std::vector<std::string>, ErreurArchive> {
        fichier.reset();
        std::error_code ec;
        fs::remove(temporaire, ec);
        return std::unexpected(std::move(e));
    };
    if (auto r = ecrire_format(*fichier, elements, o, controle); !r) return echec(r.error());
    if (auto r = fichier->synchroniser(); !r) return echec(erreur_archive_depuis_es(r.error()));
    if (auto r = fichier->fermer(); !r) return echec(erreur_archive_depuis_es(r.error()));
    std::error_code ec;
    fs::rename(temporaire, sortie, ec);
    if (ec) return echec(erreur_archive_depuis_es(ErreurEs::systeme(ec.value())));
    return std::vector<std::string>{sortie.string()};
}

} // namespace zizuze::archives
