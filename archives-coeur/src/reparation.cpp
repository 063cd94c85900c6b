#include "archives_coeur/reparation.hpp"
#include "archives_coeur/detection.hpp"
#include "archives_coeur/base/temporaire.hpp"
#include "archives_coeur/base/texte.hpp"
#include "archives_coeur/zip/ecrivain.hpp"
#include "archives_coeur/zip/lecteur.hpp"
#include "archives_coeur/zip/noms.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>
#include <zlib.h>

#include <cstdio>
#include <fcntl.h>
#include <cstring>
#include <ctime>
#include <set>

namespace zizuze::archives {
namespace fs = std::filesystem;
namespace {

constexpr std::uint64_t plafond_contenu = 8589934592ULL;  // 8 GiB
constexpr std::size_t morceau = 262144;

struct EntreeRetrouvee {
    std::string nom;
    std::uint64_t taille_c = 0, taille = 0, donnees = 0;
    std::uint32_t crc = 0;
    std::uint16_t drapeaux = 0, methode = 0, heure = 0, date = 0;
};

// A header worth reading an entry from: a name, a method number that is one; with the file's
// size, its data must also start inside the file.
bool entete_plausible(const EntreeRetrouvee& e, std::optional<std::uint64_t> taille_fichier = std::nullopt) {
    if (e.nom.empty() || e.nom.size() >= 1025 || e.methode >= 100) return false;
    return !taille_fichier || e.donnees <= *taille_fichier;
}

ErreurArchive depuis_ecrivain(const ErreurEcrivainZip& e) {
    if (e.es) return erreur_archive_depuis_es(e.erreur);
    return Corrompue{e.message};
}

// What an entry's copy may fail with; only Annule stops the repair.
using Copie = std::expected<void, ErreurArchive>;

class Reparation {
public:
    Reparation(Flux& archive, ControleTache& controle) : archive_(archive), controle_(controle) {}

    std::expected<std::vector<std::uint64_t>, ErreurArchive> scanner() {
        std::vector<std::uint64_t> candidats;
        auto r = archive_.positionner(Origine::Debut, 0);
        if (!r) return std::unexpected(erreur_archive_depuis_es(r.error()));
        std::vector<std::uint8_t> lu(3 + 1048576);
        std::size_t queue = 0;
        std::uint64_t base = 0;  // absolute offset of lu[0]
        for (;;) {
            if (auto v = verifier_pause_annulation(controle_); !v) return std::unexpected(v.error());
            auto n = archive_.lire(std::span<std::uint8_t>(lu.data() + queue, 1048576));
            if (!n) {
                if (n.error().genre == GenreEs::Interrompu && n.error().texte() != marqueur_annulation) continue;
                return std::unexpected(erreur_archive_depuis_es(n.error()));
            }
            if (*n == 0) break;
            const std::size_t total = queue + *n;
            for (std::size_t p = 0; p + 4 <= total; ++p)
                if (lu[p] == 0x50 && lu[p + 1] == 0x4B && lu[p + 2] == 0x03 && lu[p + 3] == 0x04)
                    candidats.push_back(base + p);
            const std::size_t garde = std::min<std::size_t>(3, total);
            std::memmove(lu.data(), lu.data() + total - garde, garde);
            base += total - garde;
            queue = garde;
            controle_.octets_faits.fetch_add(*n, std::memory_order_relaxed);
        }
        return candidats;
    }

    std::optional<EntreeRetrouvee> lire_entete(std::uint64_t decalage) {
        if (!archive_.positionner(Origine::Debut, static_cast<std::int64_t>(decalage))) return std::nullopt;
        std::uint8_t t[30];
        auto n = archive_.lire_plein(t);
        if (!n || *n != 30) return std::nullopt;
        const std::size_t nl = lire16(t + 26), xl = lire16(t + 28);
        std::vector<std::uint8_t> var(nl + xl);
        auto m = archive_.lire_plein(var);
        if (!m || *m != var.size()) return std::nullopt;
        EntreeRetrouvee e;
        e.drapeaux = lire16(t + 6);
        e.methode = lire16(t + 8);
        e.heure = lire16(t + 10);
        e.date = lire16(t + 12);
        e.crc = lire32(t + 14);
        e.taille_c = lire32(t + 18);
        e.taille = lire32(t + 22);
        const std::uint8_t* x = var.data() + nl;
        for (std::size_t i = 0; i + 4 <= xl;) {
            std::uint16_t id = lire16(x + i), len = lire16(x + i + 2);
            if (i + 4 + len > xl) break;
            if (id == 0x0001) {
                std::size_t k = 0;
                if (lire32(t + 22) == 0xFFFFFFFF && len >= 8) {
                    e.taille = lire64(x + i + 4);
                    k = 8;
                }
                if (lire32(t + 18) == 0xFFFFFFFF && k + 8 <= len) e.taille_c = lire64(x + i + 4 + k);
            }
            i += 4 + len;
        }
        e.nom = decoder_nom_zip(std::span<const std::uint8_t>(var.data(), nl), e.drapeaux & 0x0800);
        e.donnees = decalage + 30 + nl + xl;
        return e;
    }

    // Size checks common to both copies.
    Copie verifier_taille(const EntreeRetrouvee& e, std::uint64_t produit) const {
        const bool declaree = e.taille != 0 && !(e.drapeaux & 0x08);
        if (produit > plafond_contenu || (declaree && produit > e.taille)) return std::unexpected(TailleMentie{});
        return {};
    }

    Copie ecrire(EcrivainZip& zip, std::span<const std::uint8_t> octets) {
        if (auto r = zip.ecrire(octets); !r) return std::unexpected(depuis_ecrivain(r.error()));
        controle_.octets_faits.fetch_add(octets.size(), std::memory_order_relaxed);
        return {};
    }

    Copie copier_stocke(const EntreeRetrouvee& e, std::uint64_t limite, EcrivainZip& zip, std::uint32_t& crc) {
        std::uint64_t reste = e.taille_c;
        if (reste == 0 && (e.drapeaux & 0x08)) {
            std::uint64_t apres = limite > e.donnees ? limite - e.donnees : 0;
            reste = apres > 16 ? apres - 16 : 0;
        }
        std::vector<std::uint8_t> t(morceau);
        std::uint64_t produit = 0;
        while (reste > 0) {
            if (auto v = verifier_pause_annulation(controle_); !v) return v;
            auto n = archive_.lire(std::span<std::uint8_t>(t.data(), std::min<std::uint64_t>(reste, morceau)));
            if (!n) return std::unexpected(erreur_archive_depuis_es(n.error()));
            if (*n == 0) break;
            reste -= *n;
            produit += *n;
            if (auto r = verifier_taille(e, produit); !r) return r;
            crc = static_cast<std::uint32_t>(crc32_z(crc, t.data(), *n));
            if (auto r = ecrire(zip, std::span<const std::uint8_t>(t.data(), *n)); !r) return r;
        }
        return {};
    }

    Copie copier_deflate(const EntreeRetrouvee& e, std::uint64_t limite, EcrivainZip& zip, std::uint32_t& crc) {
        std::uint64_t permis = e.taille_c;
        if (permis == 0 || (e.drapeaux & 0x08)) permis = limite > e.donnees ? limite - e.donnees : 0;
        z_stream z{};
        if (inflateInit2(&z, -15) != Z_OK) return std::unexpected(Corrompue{"inflate indisponible"});
        struct Fin {
            z_stream& z;
            ~Fin() { inflateEnd(&z); }
        } fin{z};
        std::vector<std::uint8_t> entree(morceau), sortie(524288);
        std::uint64_t produit = 0, lus = 0;
        bool dernier_vide = false;
        for (;;) {
            if (auto v = verifier_pause_annulation(controle_); !v) return v;
            if (z.avail_in == 0) {
                std::size_t voulu = static_cast<std::size_t>(std::min<std::uint64_t>(permis - lus, morceau));
                std::size_t n = 0;
                if (voulu > 0) {
                    auto r = archive_.lire(std::span<std::uint8_t>(entree.data(), voulu));
                    if (!r) return std::unexpected(erreur_archive_depuis_es(r.error()));
                    n = *r;
                }
                lus += n;
                dernier_vide = n == 0;
                z.next_in = entree.data();
                z.avail_in = static_cast<uInt>(n);
            }
            z.next_out = sortie.data();
            z.avail_out = static_cast<uInt>(sortie.size());
            int r = inflate(&z, dernier_vide ? Z_FINISH : Z_NO_FLUSH);
            if (r == Z_DATA_ERROR || r == Z_NEED_DICT || r == Z_MEM_ERROR || r == Z_STREAM_ERROR)
                return std::unexpected(Corrompue{z.msg ? z.msg : "deflate"});
            const std::size_t n = sortie.size() - z.avail_out;
            produit += n;
            if (auto c = verifier_taille(e, produit); !c) return c;
            crc = static_cast<std::uint32_t>(crc32_z(crc, sortie.data(), n));
            if (n)
                if (auto c = ecrire(zip, std::span<const std::uint8_t>(sortie.data(), n)); !c) return c;
            if (r == Z_STREAM_END) break;
            if (n == 0 && dernier_vide) return std::unexpected(Tronquee{});
        }
        // Right after the compressed data, where a data descriptor would be.
        auto p = archive_.positionner(Origine::Debut, static_cast<std::int64_t>(e.donnees + z.total_in));
        if (!p) return std::unexpected(erreur_archive_depuis_es(p.error()));
        return {};
    }

    Copie copier(const EntreeRetrouvee& e, std::uint64_t limite, EcrivainZip& zip) {
        auto p = archive_.positionner(Origine::Debut, static_cast<std::int64_t>(e.donnees));
        if (!p) return std::unexpected(erreur_archive_depuis_es(p.error()));
        std::uint32_t crc = 0;
        Copie c;
        if (e.methode == 0) c = copier_stocke(e, limite, zip, crc);
        else if (e.methode == 8) c = copier_deflate(e, limite, zip, crc);
        else return std::unexpected(NonPrisEnCharge{fmt::format("méthode {}", e.methode)});
        if (!c) return c;
        std::uint32_t attendu = e.crc;
        if (e.crc == 0 && (e.drapeaux & 0x08)) {
            auto d = lire_crc_descripteur(archive_);
            if (!d) return std::unexpected(erreur_archive_depuis_es(d.error()));
            attendu = *d;
        }
        if (crc != attendu) return std::unexpected(Corrompue{"somme de contrôle"});
        return {};
    }

private:
    Flux& archive_;
    ControleTache& controle_;
};

OptionsEntreeZip options_maintenant() {
    OptionsEntreeZip o;
    auto d = date_zip(static_cast<std::int64_t>(std::time(nullptr)));
    o.date_dos = d.date;
    o.heure_dos = d.heure;
    return o;
}

} // namespace

ResultatEs<std::uint32_t> lire_crc_descripteur(Lecteur& lecteur) {
    std::uint8_t t[4];
    auto n = lecteur.lire_plein(t);
    if (!n) return std::unexpected(n.error());
    if (*n != 4) return std::unexpected(ErreurEs::simple(GenreEs::FinInattendue, "descripteur tronqué"));
    std::uint32_t v = lire32(t);
    if (v != sig_descripteur) return v;
    n = lecteur.lire_plein(t);
    if (!n) return std::unexpected(n.error());
    if (*n != 4) return std::unexpected(ErreurEs::simple(GenreEs::FinInattendue, "descripteur tronqué"));
    return lire32(t);
}

std::expected<RapportReparation, ErreurArchive>
reparer_zip(const fs::path& chemin, const fs::path& sortie, ControleTache& controle) {
    auto fichier = FichierLecture::ouvrir(chemin);
    if (!fichier) return std::unexpected(erreur_archive_depuis_es(fichier.error()));
    auto taille = (*fichier)->taille();
    if (!taille) return std::unexpected(erreur_archive_depuis_es(taille.error()));
    controle.octets_total.store(*taille * 2, std::memory_order_relaxed);
    FluxTampon archive(std::move(*fichier), 262144);

    // A file that opens as another kind is no damaged zip: the zips it may carry inside are
    // not its entries, and an empty zip would be no repair.
    {
        std::vector<std::uint8_t> tete(static_cast<std::size_t>(std::min<std::uint64_t>(*taille, 65536)));
        auto lu = archive.lire_plein(tete);
        if (!lu) return std::unexpected(erreur_archive_depuis_es(lu.error()));
        tete.resize(*lu);
        if (auto f = detecter_format(tete, ""); f && *f != FormatArchive::Zip)
            return std::unexpected(NonPrisEnCharge{std::string(libelle_format(*f))});
        if (auto p = archive.positionner(Origine::Debut, 0); !p) return std::unexpected(erreur_archive_depuis_es(p.error()));
    }

    // The central directory only counts entries, when it can be read at all.
    std::optional<std::uint64_t> compte_central;
    if (auto second = FichierLecture::ouvrir(chemin)) {
        FluxTampon f(std::move(*second), 8192);
        if (auto a = ArchiveZip::ouvrir(f)) compte_central = a->entrees().size();
    }

    Reparation rep(archive, controle);
    auto candidats = rep.scanner();
    if (!candidats) return std::unexpected(candidats.error());
    // Nothing of a zip in it (random bytes, an empty file, a header cut short): no repair to
    // make, and no empty archive written as if one had been made.
    bool structure = compte_central && *compte_central > 0;
    for (std::size_t k = 0; !structure && k < candidats->size(); ++k)
        if (auto e = rep.lire_entete((*candidats)[k]))
            structure = entete_plausible(*e, *taille);
    if (!structure) return std::unexpected(NonPrisEnCharge{"aucune structure zip trouvée"});

    auto cree = creer_temporaire_sortie(sortie, O_RDWR);
    if (!cree) return std::unexpected(erreur_archive_depuis_es(cree.error()));
    const fs::path temporaire = cree->chemin;
    std::unique_ptr<FichierEcriture> fichier_sortie = FichierEcriture::adopter(cree->fd, 8192);
    auto zip = std::make_unique<EcrivainZip>(*fichier_sortie);
    auto echec = [&](ErreurArchive e) -> std::expected<RapportReparation, ErreurArchive> {
        zip.reset();
        fichier_sortie.reset();
        std::error_code ec;
        fs::remove(temporaire, ec);
        return std::unexpected(std::move(e));
    };

    RapportReparation rapport;
    std::set<std::string> ecrits;
    for (std::size_t k = 0; k < candidats->size(); ++k) {
        if (auto v = verifier_pause_annulation(controle); !v) return echec(v.error());
        auto e = rep.lire_entete((*candidats)[k]);
        if (!e || !entete_plausible(*e)) continue;
        if (e->nom.back() == '/') {
            if (ecrits.insert(e->nom).second) (void)zip->ajouter_dossier(e->nom, options_maintenant());
            continue;
        }
        ++rapport.total;
        if (e->drapeaux & 1) {
            ++rapport.chiffres;
            rapport.perdus.push_back(e->nom);
            continue;
        }
        const std::uint64_t limite = k + 1 < candidats->size() ? (*candidats)[k + 1] : *taille;
        if (ecrits.contains(e->nom)) continue;
        nommer_entree_courante(controle, e->nom);
        OptionsEntreeZip o;
        if (date_dos_valide(e->date, e->heure)) {
            o.date_dos = e->date;
            o.heure_dos = e->heure;
        }
        o.grand = (e->drapeaux & 0x08) || e->taille_c >= 0xFFFF0000ULL || e->taille >= 0xFFFF0000ULL;
        if (auto r = zip->commencer_fichier(e->nom, o); !r) return echec(Corrompue{r.error().es ? r.error().erreur.texte() : r.error().message});
        auto c = rep.copier(*e, limite, *zip);
        if (c) {
            if (auto f = zip->finir_fichier(); !f) c = std::unexpected(depuis_ecrivain(f.error()));
        }
        if (c) {
            ecrits.insert(e->nom);
            ++rapport.sauves;
        } else {
            if (c.error().est<Annule>()) return echec(c.error());
            zip->abandonner();
            rapport.perdus.push_back(e->nom);
        }
    }
    if (compte_central && *compte_central > rapport.total) rapport.total = *compte_central;

    if (auto r = zip->finaliser(); !r) return echec(Corrompue{r.error().es ? r.error().erreur.texte() : r.error().message});
    zip.reset();
    if (auto r = fichier_sortie->synchroniser(); !r) return echec(erreur_archive_depuis_es(r.error()));
    if (auto r = fichier_sortie->fermer(); !r) return echec(erreur_archive_depuis_es(r.error()));
    fichier_sortie.reset();
    std::error_code ec;
    fs::rename(temporaire, sortie, ec);
    if (ec) return std::unexpected(erreur_archive_depuis_es(ErreurEs::systeme(ec.value())));
    rapport.sortie = sortie;
    return rapport;
}

nlohmann::json rapport_reparation_json(const RapportReparation& r) {
    nlohmann::json j = nlohmann::json::object();
    j["sauves"] = r.sauves;
    j["total"] = r.total;
    j["perdus"] = r.perdus;
    j["chiffres"] = r.chiffres;
    j["sortie"] = r.sortie ? nlohmann::json(r.sortie->string()) : nlohmann::json(nullptr);
    return j;
}

} // namespace zizuze::archives
