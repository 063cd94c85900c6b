// "deposer" and the finish of every upload, and the backup requests' entry points.
#include <sys/stat.h>

#include <algorithm>

#include "coquille/valeurs_json.hpp"
#include "dossiers_gardes/garde.hpp"
#include "dossiers_gardes/noms.hpp"
#include "mon_pc/envois/demandes_envois.hpp"
#include "mon_pc/envois/envois.hpp"
#include "mon_pc/envois/sauvegarde.hpp"
#include "mon_pc/telephone/demande.hpp"
#include "mon_pc/telephone/lecture.hpp"
#include "mon_pc/telephone/sessions.hpp"

namespace zizuze::mon_pc::detail {

namespace {

using json = nlohmann::json;
using S = ErreurMonPc::Sorte;

struct Choix {
    DestinationEnvoi destination;
    std::string etiquette;
};

ResultatMonPc<Choix> choisir_destination(MonPc& m, const std::string& session, const std::string& dest)
{
    Choix c;
    if (dest.empty() || dest == "recus") {
        const Config config = instantane_config(m);
        auto d = std::find_if(config.dossiers.begin(), config.dossiers.end(),
                              [](const Dossier& x) { return x.recus && x.droit == DroitDossier::recevoir; });
        if (d == config.dossiers.end())
            return echec(S::droit);
        std::error_code ec;
        fs::create_directories(d->chemin, ec);
        if (ec)
            return std::unexpected(ErreurMonPc::disque(ec.message()));
        auto p = dossiers_gardes::resoudre_chemin_relatif(d->chemin, {}, m.interdits);
        if (!p)
            return std::unexpected(p.error());
        c.destination = {*p, d->chemin, OrigineEnvoi::partage, d->id};
        c.etiquette = d->nom;
        return c;
    }
    if (dest == "bureau") {
        bool pem = false;
        if (auto g = m.pem.verrouiller(); !g.empoisonne())
            pem = *g;
        if (!pem)
            return echec(S::droit);
        auto bureau = dossier_connu(m, "bureau");
        if (!bureau)
            return echec(S::introuvable);
        c.destination = {*bureau, *bureau, OrigineEnvoi::bureau, {}};
        c.etiquette = "Bureau";
        return c;
    }
    auto cible = resoudre_jeton(m, session, dest);
    if (!cible)
        return std::unexpected(cible.error());
    if (cible->dossier.droit != DroitDossier::recevoir)
        return echec(S::droit);
    struct stat st {};
    if (::stat(cible->chemin.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return echec(S::dossier);
    c.destination = {cible->chemin, cible->dossier.chemin, OrigineEnvoi::partage, cible->dossier.id};
    c.etiquette = emplacement_affiche(cible->dossier.nom, cible->rel);
    return c;
}

} // namespace

ResultatEnvoi demande_deposer(MonPc& m, const std::string& session, const json& d)
{
    auto s = verifier_session_lecture(m, session);
    if (!s)
        return std::unexpected(s.error());
    const std::uint64_t taille = coquille::champ_entier_positif(d, "taille");
    if (taille > ENVOI_TAILLE_MAX)
        return echec(S::taille);
    auto choix = choisir_destination(m, session, texte_demande(d, "dest"));
    if (!choix)
        return std::unexpected(choix.error());
    // Bounded before any byte is received: the final name, even with " (n)", fits the folder.
    const std::string nom = borner_nom(dossiers_gardes::nom_de_fichier_sur(texte_demande(d, "nom")));
    return commencer_envoi(m, *s, session, choix->destination, nom, taille, texte_demande(d, "cle"), std::nullopt,
                           std::move(choix->etiquette));
}

ResultatEnvoi demande_terminer(MonPc& m, const std::string& session, const json& d, const ServicesDemande& services)
{
    // Hashing a whole upload is heavy work: it counts against the session's share and runs
    // on the blocking pool. A refused finish leaves the upload in place for another try.
    return demande_lourde(m, session, services,
                          [&m, session, up = texte_demande(d, "up"), sha = texte_demande(d, "sha256")](
                              const SessionTelephone&) { return terminer_envoi(m, session, up, sha); });
}

ResultatEnvoi demande_sauvegarde(MonPc& m, const std::string& session)
{
    return etat_sauvegarde(m, session);
}

ResultatEnvoi demande_sauvegarde_regler(MonPc& m, const std::string& session, const json& d)
{
    return regler_sauvegarde(m, session, d);
}

ResultatEnvoi demande_sauver(MonPc& m, const std::string& session, const json& d)
{
    using coquille::champ_entier_positif;
    return commencer_sauvegarde_photo(m, session, texte_demande(d, "cle"), texte_demande(d, "nom"),
                                      champ_entier_positif(d, "taille"), champ_entier_positif(d, "annee"),
                                      champ_entier_positif(d, "mois"));
}

} // namespace zizuze::mon_pc::detail
