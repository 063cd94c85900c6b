// "lister" and "infos": one folder's content with its breadcrumb trail, one entry's details.
#include <fcntl.h>

#include <algorithm>

#include "coquille/texte.hpp"
#include "dossiers_gardes/garde.hpp"
#include "dossiers_gardes/lecture.hpp"
#include "mon_pc/telephone/demande.hpp"
#include "mon_pc/stockage/journal.hpp"
#include "mon_pc/telephone/lecture.hpp"
#include "mon_pc/telephone/sessions.hpp"
#include "mon_pc/vues.hpp"

namespace zizuze::mon_pc::detail {

namespace {

using json = nlohmann::json;
using S = ErreurMonPc::Sorte;

constexpr std::size_t ENTREES_LUES_MAX = 10000;
constexpr std::size_t ENTREES_GARDEES_MAX = 5000;

struct Listee {
    std::string cle;
    bool dossier;
    json objet;
};

// The folder is journalled once per session.
void noter_parcours(MonPc& m, const std::string& session, const Dossier& d)
{
    std::optional<std::string> nom;
    {
        auto g = m.sessions.verrouiller();
        if (g.empoisonne())
            return;
        auto it = g->find(session);
        if (it == g->end())
            return;
        auto& vus = it->second.dossiers_parcourus;
        if (std::find(vus.begin(), vus.end(), d.id) == vus.end()) {
            vus.push_back(d.id);
            nom = it->second.nom;
        }
    }
    if (nom)
        journal_mon_pc(m.dossier_appli, *nom, "parcouru", d.nom);
}

ResultatDemande lister(MonPc& m, const std::string& session, const CibleResolue& c)
{
    struct stat st {};
    if (::stat(c.chemin.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return echec(S::dossier);
    noter_parcours(m, session, c.dossier);
    auto fd = dossiers_gardes::ouvrir_sous_partage(c.dossier.chemin, c.rel, O_RDONLY | O_DIRECTORY, m.interdits);
    if (!fd)
        return std::unexpected(fd.error());
    const bool recoit_seulement = c.dossier.droit == DroitDossier::recevoir && !c.dossier.recus;
    std::vector<Listee> gardees;
    std::size_t lues = 0;
    std::optional<ErreurMonPc> erreur;
    dossiers_gardes::lire_dossier(fd->relacher(), [&](int dfd, const char* nom) {
        if (++lues > ENTREES_LUES_MAX)
            return false;
        struct stat e {};
        if (::fstatat(dfd, nom, &e, AT_SYMLINK_NOFOLLOW) != 0)
            return true;
        if (S_ISLNK(e.st_mode) || dossiers_gardes::entree_masquee(nom))
            return true;
        // A folder shared for receiving only shows where files can go, never what lies there.
        if (recoit_seulement && !S_ISDIR(e.st_mode))
            return true;
        const fs::path chemin = c.chemin / nom;
        if (dossiers_gardes::dans_un_interdit(chemin, m.interdits))
            return true;
        auto objet = entree_json(m, session, c.dossier, c.rel / nom, chemin, e);
        if (!objet) {
            erreur = objet.error();
            return false;
        }
        gardees.push_back({coquille::minuscules_unicode(nom), S_ISDIR(e.st_mode), std::move(*objet)});
        return gardees.size() < ENTREES_GARDEES_MAX;
    });
    if (erreur)
        return std::unexpected(*erreur);
    std::stable_sort(gardees.begin(), gardees.end(), [](const Listee& a, const Listee& b) {
        if (a.dossier != b.dossier)
            return a.dossier;
        return a.cle < b.cle;
    });
    json entrees = json::array();
    for (auto& g : gardees)
        entrees.push_back(std::move(g.objet));
    json fil = json::array({{{"j", "r:" + c.dossier.id}, {"nom", c.dossier.nom}}});
    fs::path courant;
    for (const auto& composant : c.rel) {
        const auto& n = composant.native();
        if (n.empty() || n == "." || n == ".." || n == "/")
            continue;
        courant /= n;
        auto j = creer_jeton(m, session, c.dossier.id, courant);
        if (!j)
            return std::unexpected(j.error());
        fil.push_back({{"j", *j}, {"nom", coquille::texte_de_nom(n)}});
    }
    return json{{"dossier", dossier_json(c.dossier, std::nullopt)},
                {"droit", texte_droit(c.dossier.droit)},
                {"entrees", entrees},
                {"fil", fil}};
}

} // namespace

ResultatDemande demande_lister(MonPc& m, const std::string& session, const json& d, const ServicesDemande& services)
{
    auto s = verifier_session_lecture(m, session);
    if (!s)
        return std::unexpected(s.error());
    auto c = resoudre_jeton(m, session, texte_demande(d, "j"));
    if (!c)
        return std::unexpected(c.error());
    auto reservation = ReservationLourde::prendre(m, session);
    if (!reservation)
        return std::unexpected(reservation.error());
    auto travail = [&m, session, c = *c] { return lister(m, session, c); };
    return services.lourd ? services.lourd(travail) : travail();
}

ResultatDemande demande_infos(MonPc& m, const std::string& session, const json& d)
{
    auto s = verifier_session_lecture(m, session);
    if (!s)
        return std::unexpected(s.error());
    auto c = resoudre_jeton(m, session, texte_demande(d, "j"));
    if (!c)
        return std::unexpected(c.error());
    struct stat st {};
    if (::stat(c->chemin.c_str(), &st) != 0)
        return std::unexpected(ErreurMonPc::disque(dossiers_gardes::texte_erreur_disque(errno)));
    return json{{"dossier", S_ISDIR(st.st_mode)},
                {"droit", texte_droit(c->dossier.droit)},
                {"modif", instant_ms(st)},
                {"nom", coquille::texte_de_nom(c->chemin.filename().native())},
                {"ou", emplacement_affiche(c->dossier.nom, c->rel.parent_path())},
                {"taille", static_cast<std::uint64_t>(st.st_size)}};
}

} // namespace zizuze::mon_pc::detail
