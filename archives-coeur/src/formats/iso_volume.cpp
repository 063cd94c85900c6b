#include "archives_coeur/formats/iso_volume.hpp"
#include "archives_coeur/base/lecteur_borne.hpp"
#include "archives_coeur/base/texte.hpp"

#include <algorithm>
#include <cstring>

namespace zizuze::archives {
namespace {

constexpr std::uint64_t lecture_dossier_max = 67108864;  // 64 MiB
constexpr int profondeur_max = 64;
constexpr std::size_t enregistrements_max = 1000000;

std::uint32_t le32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::string utf16be(std::span<const std::uint8_t> o) {
    std::string s;
    std::size_t n = o.size() / 2;
    for (std::size_t i = 0; i < n; ++i) {
        char32_t u = (static_cast<char32_t>(o[2 * i]) << 8) | o[2 * i + 1];
        if (u >= 0xD800 && u <= 0xDBFF && i + 1 < n) {
            char32_t v = (static_cast<char32_t>(o[2 * i + 2]) << 8) | o[2 * i + 3];
            if (v >= 0xDC00 && v <= 0xDFFF) {
                ajouter_utf8(s, 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
                ++i;
                continue;
            }
        }
        if (u >= 0xD800 && u <= 0xDFFF) u = 0xFFFD;
        ajouter_utf8(s, u);
    }
    return s;
}

// What a record's Rock Ridge entries say.
struct InfosRr {
    bool lien = false;
    std::optional<ZisofsIso> zisofs;
    std::optional<std::string> nom;
    std::optional<std::uint32_t> enfant;  // CL: the folder moved away, found at this block
    bool deplace = false;                 // RE: a moved folder, listed at its own place only
};

constexpr int suites_max = 8;                 // continuation areas followed per record
constexpr std::uint32_t suite_longueur_max = 65536;

// The entries of one system use area and of the continuation areas it points to.
void lire_usage_systeme(Flux& source, std::span<const std::uint8_t> zone, std::uint64_t taille_totale,
                        InfosRr& infos) {
    std::vector<std::uint8_t> suite;
    for (int n = 0;; ++n) {
        std::optional<std::pair<std::uint64_t, std::uint32_t>> prochaine;
        std::size_t pos = 0;
        while (pos + 4 <= zone.size()) {
            const std::uint8_t* e = zone.data() + pos;
            const std::size_t lg = e[2];
            if (lg < 4 || pos + lg > zone.size()) break;
            const char a = static_cast<char>(e[0]), b = static_cast<char>(e[1]);
            if (a == 'S' && b == 'T') break;
            if (a == 'P' && b == 'X' && lg >= 12) {
                const std::uint32_t type = le32(e + 4) & 0170000;
                if (type != 0 && type != 0100000 && type != 0040000) infos.lien = true;
            } else if (a == 'S' && b == 'L') {
                infos.lien = true;
            } else if (a == 'N' && b == 'M' && lg >= 5) {
                if ((e[4] & 0x06) == 0) {
                    if (!infos.nom) infos.nom.emplace();
                    infos.nom->append(reinterpret_cast<const char*>(e + 5), lg - 5);
                }
            } else if (a == 'Z' && b == 'F' && lg >= 16 && e[4] == 'p' && e[5] == 'z') {
                // A block size zisofs cannot have: the entry is kept as stored, as its peers keep it.
                if (e[7] >= 15 && e[7] <= 17) infos.zisofs = ZisofsIso{le32(e + 8), e[6], e[7]};
            } else if (a == 'C' && b == 'L' && lg >= 12) {
                infos.enfant = le32(e + 4);
            } else if (a == 'R' && b == 'E') {
                infos.deplace = true;
            } else if (a == 'C' && b == 'E' && lg >= 28) {
                prochaine = {static_cast<std::uint64_t>(le32(e + 4)) * taille_bloc_iso + le32(e + 12), le32(e + 20)};
            }
            pos += lg;
        }
        if (!prochaine || n >= suites_max || prochaine->second > suite_longueur_max ||
            prochaine->first + prochaine->second > taille_totale)
            return;
        suite.resize(prochaine->second);
        if (!source.positionner(Origine::Debut, static_cast<std::int64_t>(prochaine->first))) return;
        auto lu = source.lire_plein(suite);
        if (!lu || *lu < suite.size()) return;
        zone = suite;
    }
}

// The bytes to skip in each system use area when the tree whose root directory starts at
// `secteur` carries Rock Ridge (its "." record opens with an "SP" entry); none otherwise.
std::optional<std::uint8_t> saut_rock_ridge(Flux& source, std::uint32_t secteur, std::uint64_t taille_totale) {
    const std::uint64_t debut = static_cast<std::uint64_t>(secteur) * taille_bloc_iso;
    if (debut + taille_bloc_iso > taille_totale) return std::nullopt;
    std::uint8_t r[255];
    if (!source.positionner(Origine::Debut, static_cast<std::int64_t>(debut))) return std::nullopt;
    auto lu = source.lire_plein(r);
    if (!lu || *lu < sizeof r) return std::nullopt;
    const std::size_t lg = r[0];
    if (lg < 41 || r[32] != 1 || r[33] != 0) return std::nullopt;
    const std::uint8_t* sp = r + 34;
    if (sp[0] != 'S' || sp[1] != 'P' || sp[2] < 7 || sp[4] != 0xBE || sp[5] != 0xEF) return std::nullopt;
    return sp[6];
}

// The length of the folder whose extent starts at `secteur`, read from its "." record.
std::optional<std::uint32_t> longueur_dossier(Flux& source, std::uint32_t secteur, std::uint64_t taille_totale) {
    const std::uint64_t debut = static_cast<std::uint64_t>(secteur) * taille_bloc_iso;
    std::uint8_t r[34];
    if (debut + sizeof r > taille_totale) return std::nullopt;
    if (!source.positionner(Origine::Debut, static_cast<std::int64_t>(debut))) return std::nullopt;
    auto lu = source.lire_plein(r);
    if (!lu || *lu < sizeof r) return std::nullopt;
    if (r[0] < 34 || r[32] != 1 || r[33] != 0 || (r[25] & 0x02) == 0) return std::nullopt;
    return le32(r + 10);
}

// The folder where deep folders were moved: gone from the listing once they are back in place.
bool dossier_des_deplaces(std::string_view nom) {
    return nom == "RR_MOVED" || nom == "rr_moved" || nom == ".rr_moved";
}

} // namespace

std::string nom_iso(std::span<const std::uint8_t> octets, bool joliet) {
    std::string nom = joliet ? utf16be(octets) : nom_stocke(octets);
    auto pv = nom.rfind(';');
    if (pv != std::string::npos &&
        std::all_of(nom.begin() + static_cast<std::ptrdiff_t>(pv) + 1, nom.end(), [](char c) { return c >= '0' && c <= '9'; }))
        nom.resize(pv);
    if (nom.ends_with('.') && !nom.ends_with("..")) nom.pop_back();
    return nom;
}

Resultat parcourir_dossier_iso(Flux& source, std::uint32_t secteur, std::uint32_t longueur, bool joliet,
                               const std::string& prefixe, int profondeur, std::set<std::uint32_t>& visites,
                               std::vector<FichierIso>& sortie, std::uint64_t taille_totale, BudgetListe* budget,
                               std::optional<std::uint8_t> saut_rr, bool noms_rr) {
    if (profondeur > profondeur_max) return {};
    if (!visites.insert(secteur).second) return {};
    if (sortie.size() > enregistrements_max) return {};
    const std::uint64_t quantite = std::min<std::uint64_t>(longueur, lecture_dossier_max);
    const std::uint64_t debut = static_cast<std::uint64_t>(secteur) * taille_bloc_iso;
    if (debut + quantite > taille_totale) return std::unexpected(Tronquee{});
    std::vector<std::uint8_t> dossier(static_cast<std::size_t>(quantite));
    if (auto p = source.positionner(Origine::Debut, static_cast<std::int64_t>(debut)); !p)
        return std::unexpected(erreur_archive_depuis_es(p.error()));
    if (auto r = lire_exact(source, dossier); !r) return std::unexpected(r.error());

    struct SousDossier {
        std::uint32_t secteur, longueur;
        std::string chemin;
    };
    std::vector<SousDossier> sous;
    bool suite_attendue = false;  // the last record said more extents of its file follow
    std::size_t pos = 0;
    while (pos < dossier.size()) {
        const std::uint8_t* r = dossier.data() + pos;
        std::size_t lg = r[0];
        if (lg == 0) {
            pos = (pos / taille_bloc_iso + 1) * taille_bloc_iso;
            continue;
        }
        if (lg < 34 || pos + lg > dossier.size()) break;
        std::size_t lg_nom = r[32];
        if (lg < lg_nom + 33) break;
        std::span<const std::uint8_t> brut(r + 33, lg_nom);
        if (lg_nom == 1 && (brut[0] == 0 || brut[0] == 1)) {
            pos += lg;
            continue;
        }
        std::string nom = nom_iso(brut, joliet);
        InfosRr rr;
        if (saut_rr) {
            const std::size_t zone = 33 + lg_nom + (lg_nom % 2 == 0 ? 1 : 0) + *saut_rr;
            if (zone < lg) lire_usage_systeme(source, std::span<const std::uint8_t>(r + zone, lg - zone), taille_totale, rr);
            // The walk's own buffer was read before: the continuation areas moved the stream only.
            if (noms_rr && rr.nom && !rr.nom->empty() && *rr.nom != "." && *rr.nom != ".." &&
                rr.nom->find('/') == std::string::npos)
                nom = nom_stocke(*rr.nom);
            // A moved folder is listed where its CL record stands, never in the folder of moved ones.
            if (rr.deplace) {
                suite_attendue = false;
                pos += lg;
                continue;
            }
        }
        const bool pas_le_dernier = (r[25] & 0x80) != 0;
        const std::string chemin = prefixe.empty() ? nom : prefixe + "/" + nom;
        if (suite_attendue && !sortie.empty() && sortie.back().chemin == chemin && !sortie.back().dossier) {
            // The next extent of the same file: one file of the summed size.
            FichierIso& f = sortie.back();
            f.etendues.push_back({le32(r + 2), le32(r + 10)});
            f.taille += le32(r + 10);
            suite_attendue = pas_le_dernier;
            pos += lg;
            continue;
        }
        suite_attendue = pas_le_dernier;
        FichierIso f;
        if (budget)
            if (auto b = budget->compter(prefixe.size() + 1 + nom.size()); !b) return b;
        f.chemin = chemin;
        auto d = date_en_secondes(1900 + static_cast<int>(r[18]), r[19], r[20], r[21], r[22], r[23]);
        if (d) f.date = *d - static_cast<std::int64_t>(static_cast<std::int8_t>(r[24])) * 900;
        f.etendues.push_back({le32(r + 2), le32(r + 10)});
        f.taille = le32(r + 10);
        f.dossier = (r[25] & 0x02) != 0;
        if (!f.dossier && rr.enfant) {
            // The place of a folder moved away (too deep for ISO 9660): the folder itself.
            if (auto longueur = longueur_dossier(source, *rr.enfant, taille_totale)) {
                f.dossier = true;
                f.etendues = {{*rr.enfant, *longueur}};
                f.taille = *longueur;
            }
        }
        if (!f.dossier) {
            f.lien = rr.lien;
            if (!f.lien) f.zisofs = rr.zisofs;
        }
        if (f.dossier) sous.push_back({f.etendues.front().secteur, static_cast<std::uint32_t>(f.taille), f.chemin});
        sortie.push_back(std::move(f));
        pos += lg;
    }
    for (const auto& s : sous) {
        if (auto r = parcourir_dossier_iso(source, s.secteur, s.longueur, joliet, s.chemin, profondeur + 1, visites,
                                           sortie, taille_totale, budget, saut_rr, noms_rr);
            !r)
            return r;
    }
    return {};
}

std::expected<std::vector<FichierIso>, ErreurArchive> lire_volume_iso(Flux& source, std::uint64_t taille_totale) {
    struct Racine {
        std::uint32_t secteur, longueur;
    };
    std::optional<Racine> primaire, joliet;
    bool udf = false;
    std::vector<std::uint8_t> bloc(taille_bloc_iso);
    for (std::uint64_t b = 16; b <= 63; ++b) {
        if (!source.positionner(Origine::Debut, static_cast<std::int64_t>(b * taille_bloc_iso))) break;
        auto lu = source.lire_plein(bloc);
        if (!lu || *lu < bloc.size()) break;
        std::string_view id(reinterpret_cast<const char*>(bloc.data()) + 1, 5);
        if (id == "CD001") {
            std::uint8_t type = bloc[0];
            Racine r{le32(bloc.data() + 158), le32(bloc.data() + 166)};
            if (type == 1) {
                primaire = r;
            } else if (type == 2) {
                if (bloc[88] == 0x25 && bloc[89] == 0x2F && (bloc[90] == 0x40 || bloc[90] == 0x43 || bloc[90] == 0x45))
                    joliet = r;
            } else if (type == 255) {
                break;
            }
        } else if (id == "BEA01" || id == "NSR02" || id == "NSR03" || id == "TEA01") {
            udf = true;
        } else if (b > 16) {
            break;
        }
    }
    if (!joliet && !primaire) {
        if (udf) return std::unexpected(NonPrisEnCharge{"UDF"});
        return std::unexpected(FormatInconnu{});
    }
    // With Rock Ridge the primary tree is the full one: POSIX names, links, folders deeper than
    // ISO 9660 allows (moved back to their place). Joliet trees leave links out.
    const std::optional<std::uint8_t> saut_rr =
        primaire ? saut_rock_ridge(source, primaire->secteur, taille_totale) : std::nullopt;
    const bool est_joliet = joliet.has_value() && !saut_rr;
    const Racine racine = est_joliet ? *joliet : *primaire;
    std::vector<FichierIso> sortie;
    std::set<std::uint32_t> visites;
    BudgetListe budget;
    if (auto r = parcourir_dossier_iso(source, racine.secteur, racine.longueur, est_joliet, "", 0, visites, sortie,
                                       taille_totale, &budget, saut_rr, saut_rr.has_value());
        !r)
        return std::unexpected(r.error());
    if (saut_rr) {
        // The folder of moved folders goes when nothing else is left in it.
        std::set<std::string> vides;
        for (const auto& f : sortie)
            if (f.dossier && dossier_des_deplaces(f.chemin)) vides.insert(f.chemin);
        for (const auto& f : sortie)
            if (auto b = f.chemin.find('/'); b != std::string::npos) vides.erase(f.chemin.substr(0, b));
        if (!vides.empty())
            std::erase_if(sortie, [&](const FichierIso& f) { return f.dossier && vides.contains(f.chemin); });
    }
    return sortie;
}

} // namespace zizuze::archives
