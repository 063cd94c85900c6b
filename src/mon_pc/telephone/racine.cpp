// "racine": the phone's home screen — one summary per shared folder, the newest files
// across them, and whether it may drop files on the desktop.
#include <fcntl.h>

#include <algorithm>

#include "dossiers_gardes/garde.hpp"
#include "dossiers_gardes/lecture.hpp"
#include "mon_pc/telephone/demande.hpp"
#include "mon_pc/telephone/lecture.hpp"
#include "mon_pc/telephone/parcours.hpp"
#include "mon_pc/telephone/sessions.hpp"
#include "mon_pc/vues.hpp"

namespace zizuze::mon_pc::detail {

namespace {

using json = nlohmann::json;

constexpr std::size_t CANDIDATS_MAX = 40;
constexpr std::size_t RECENTS_MAX = 12;
constexpr std::uint64_t ENTREES_PAR_DOSSIER = 6000;
constexpr std::chrono::seconds DUREE_PAR_DOSSIER{2};

struct Candidat {
    std::uint64_t t;
    fs::path rel;
    fs::path chemin;
    std::string racine;
};

// Visible entries at the folder's top level; none when it cannot be read.
std::optional<std::uint64_t> compter(const fs::path& chemin)
{
    const int fd = ::open(chemin.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::uint64_t n = 0;
    if (!dossiers_gardes::lire_dossier(fd, [&](int dfd, const char* nom) {
            struct stat st {};
            if (!dossiers_gardes::entree_masquee(nom) && ::fstatat(dfd, nom, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                !S_ISLNK(st.st_mode))
                ++n;
            return true;
        }))
        return std::nullopt;
    return n;
}

ResultatDemande racine(MonPc& m, const std::string& session, const SessionTelephone& s)
{
    const Config c = instantane_config(m);
    if (s.acces == AccesSession::sauvegarde)
        return json{{"acces", "sauvegarde"}, {"dossiers", json::array()}, {"recents", json::array()}};
    json dossiers = json::array();
    std::vector<Candidat> candidats;
    for (const auto& d : c.dossiers) {
        dossiers.push_back(dossier_json(d, compter(d.chemin)));
        if (d.droit == DroitDossier::recevoir && !d.recus)
            continue;
        std::uint64_t compteur = 0;
        parcourir_partage(m, d, {}, 0, compteur, ENTREES_PAR_DOSSIER, std::chrono::steady_clock::now() + DUREE_PAR_DOSSIER,
                          [&](const fs::path& rel, const fs::path& chemin, const struct stat& st) {
                              if (!S_ISREG(st.st_mode))
                                  return true;
                              const auto t = instant_ms(st);
                              if (candidats.size() >= CANDIDATS_MAX &&
                                  std::all_of(candidats.begin(), candidats.end(), [&](const Candidat& k) { return k.t >= t; }))
                                  return true;
                              candidats.push_back({t, rel, chemin, d.id});
                              std::stable_sort(candidats.begin(), candidats.end(),
                                               [](const Candidat& a, const Candidat& b) { return a.t > b.t; });
                              if (candidats.size() > CANDIDATS_MAX)
                                  candidats.resize(CANDIDATS_MAX);
                              return true;
                          });
    }
    json recents = json::array();
    for (std::size_t i = 0; i < candidats.size() && i < RECENTS_MAX; ++i) {
        const auto& k = candidats[i];
        auto d = std::find_if(c.dossiers.begin(), c.dossiers.end(), [&](const Dossier& x) { return x.id == k.racine; });
        struct stat st {};
        if (d == c.dossiers.end() || ::stat(k.chemin.c_str(), &st) != 0)
            continue;
        auto e = entree_json(m, session, *d, k.rel, k.chemin, st);
        if (!e)
            return std::unexpected(e.error());
        recents.push_back(std::move(*e));
    }
    bool bureau = false;
    if (auto g = m.pem.verrouiller(); !g.empoisonne())
        bureau = *g;
    return json{{"acces", "complet"}, {"bureau", bureau}, {"dossiers", dossiers}, {"recents", recents}};
}

} // namespace

ResultatDemande demande_racine(MonPc& m, const std::string& session, const ServicesDemande& services)
{
    return demande_lourde(m, session, services,
                          [&m, session](const SessionTelephone& s) { return racine(m, session, s); });
}

} // namespace zizuze::mon_pc::detail
