#include "mon_pc/telephone/lecture.hpp"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "coquille/systeme.hpp"
#include "coquille/texte.hpp"
#include "dossiers_gardes/garde.hpp"
#include "mon_pc/hasard.hpp"
#include "mon_pc/stockage/journal.hpp"
#include "mon_pc/telephone/sessions.hpp"

namespace zizuze::mon_pc {

namespace {

using S = ErreurMonPc::Sorte;

} // namespace

std::uint64_t instant_ms(const struct stat& st)
{
    return coquille::date_en_ms({st.st_mtim.tv_sec, st.st_mtim.tv_nsec});
}

ResultatMonPc<std::string> creer_jeton(MonPc& m, const std::string& session, const std::string& dossier,
                                       const fs::path& rel)
{
    auto jeton = hasard_hex(16);
    if (!jeton)
        return std::unexpected(ErreurMonPc::disque("source de hasard indisponible"));
    auto g = m.jetons.verrouiller();
    if (g.empoisonne())
        return *jeton; // never recorded: it resolves to "jeton"
    if (g->size() > JETONS_MAX)
        std::erase_if(*g, [&](const auto& e) { return e.second.session == session; });
    g->insert_or_assign(*jeton, JetonFichier{session, dossier, rel});
    return *jeton;
}

ResultatMonPc<CibleResolue> resoudre_jeton(MonPc& m, const std::string& session, const std::string& j)
{
    std::string id;
    fs::path rel;
    if (j.size() >= 2 && j.starts_with("r:")) {
        id = j.substr(2);
    } else {
        auto g = m.jetons.verrouiller();
        if (g.empoisonne())
            return echec(S::session);
        auto it = g->find(j);
        if (it == g->end() || it->second.session != session)
            return echec(S::jeton);
        id = it->second.dossier;
        rel = it->second.rel;
    }
    const Config c = instantane_config(m);
    for (const auto& d : c.dossiers)
        if (d.id == id) {
            auto p = dossiers_gardes::resoudre_chemin_relatif(d.chemin, rel, m.interdits);
            if (!p)
                return std::unexpected(p.error());
            return CibleResolue{d, *p, rel};
        }
    return echec(S::jeton);
}

std::string emplacement_affiche(std::string_view nom, const fs::path& rel)
{
    std::string r(nom);
    for (const auto& c : rel.relative_path()) {
        const auto& s = c.native();
        if (s.empty() || s == "." || s == "..")
            continue;
        r += " \u203a ";
        r += coquille::texte_de_nom(s);
    }
    return r;
}

ResultatMonPc<nlohmann::json> entree_json(MonPc& m, const std::string& session, const Dossier& d, const fs::path& rel,
                                          const fs::path& chemin, const struct stat& st)
{
    auto j = creer_jeton(m, session, d.id, rel);
    if (!j)
        return std::unexpected(j.error());
    const bool dossier = S_ISDIR(st.st_mode);
    nlohmann::json e{{"dossier", dossier},
                     {"j", *j},
                     {"modif", instant_ms(st)},
                     {"nom", coquille::texte_de_nom(chemin.filename().native())},
                     {"ou", emplacement_affiche(d.nom, rel.parent_path())}};
    if (!dossier)
        e["taille"] = static_cast<std::uint64_t>(st.st_size);
    return e;
}

ResultatMonPc<std::vector<std::uint8_t>> lire_pour_telephone(MonPc& m, const std::string& session,
                                                             const std::string& j, std::uint64_t debut,
                                                             std::uint64_t longueur, bool telecharger)
{
    auto s = verifier_session_lecture(m, session);
    if (!s)
        return std::unexpected(s.error());
    auto cible = resoudre_jeton(m, session, j);
    if (!cible)
        return std::unexpected(cible.error());
    switch (cible->dossier.droit) {
    case DroitDossier::voir_telecharger: break;
    case DroitDossier::voir:
        if (telecharger)
            return echec(S::droit);
        break;
    case DroitDossier::recevoir:
        if (telecharger || !cible->dossier.recus)
            return echec(S::droit);
        break;
    }
    auto ouvert = dossiers_gardes::ouvrir_fichier_regulier(cible->dossier.chemin, cible->rel, m.interdits);
    if (!ouvert)
        return std::unexpected(ouvert.error());
    const auto taille = static_cast<std::uint64_t>(ouvert->second.st_size);
    std::vector<std::uint8_t> octets;
    if (debut >= taille)
        return octets;
    const std::uint64_t n = std::min({longueur, taille - debut, LECTURE_MAX});
    octets.resize(n);
    std::uint64_t lus = 0;
    while (lus < n) {
        const ssize_t r = ::pread(ouvert->first.get(), octets.data() + lus, n - lus, static_cast<off_t>(debut + lus));
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0)
            return std::unexpected(ErreurMonPc::disque(dossiers_gardes::texte_erreur_disque(errno)));
        if (r == 0)
            return std::unexpected(ErreurMonPc::disque("fichier raccourci pendant la lecture"));
        lus += static_cast<std::uint64_t>(r);
    }
    if (debut == 0)
        journal_mon_pc(m.dossier_appli, s->nom, telecharger ? "telecharge" : "apercu",
                       emplacement_affiche(cible->dossier.nom, cible->rel));
    return octets;
}

} // namespace zizuze::mon_pc
