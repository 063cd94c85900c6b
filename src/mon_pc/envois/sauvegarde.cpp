#include "mon_pc/envois/sauvegarde.hpp"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>

#include <cstdio>

#include "coquille/systeme.hpp"
#include "coquille/texte.hpp"
#include "dossiers_gardes/garde.hpp"
#include "dossiers_gardes/noms.hpp"
#include "mon_pc/envois/envois.hpp"
#include "mon_pc/hasard.hpp"
#include "mon_pc/telephone/sessions.hpp"
#include "plateforme/dossiers.hpp"
#include "plateforme/fichier_atomique.hpp"
#include "plateforme/lecture_fichier.hpp"

namespace zizuze::mon_pc {

namespace {

using json = nlohmann::json;
using S = ErreurMonPc::Sorte;

json nul_ou(std::optional<std::uint64_t> v)
{
    return v ? json(*v) : json(nullptr);
}

bool racine_utilisable(const Dossier& d)
{
    return d.droit == DroitDossier::recevoir && !d.recus;
}

// The shared folder the phone's backup goes to, when its choice is still usable.
std::optional<Dossier> dossier_racine(const Config& c, const Telephone& t)
{
    if (!t.sauvegarde.racine)
        return std::nullopt;
    for (const auto& d : c.dossiers)
        if (d.id == *t.sauvegarde.racine)
            return racine_utilisable(d) ? std::optional(d) : std::nullopt;
    return std::nullopt;
}

// The levels below the root, created one at a time beneath the previous one's descriptor,
// each proven inside the root: a link planted at any level leads nowhere.
ResultatMonPc<fs::path> creer_niveaux(const fs::path& racine, const std::vector<std::string>& niveaux,
                                      const std::vector<fs::path>& interdits)
{
    auto fd = ouvrir_destination(racine, racine, interdits);
    if (!fd)
        return std::unexpected(fd.error());
    fs::path p = racine;
    for (const auto& n : niveaux) {
        if (::mkdirat(fd->get(), n.c_str(), 0777) != 0 && errno != EEXIST)
            return std::unexpected(ErreurMonPc::disque(dossiers_gardes::texte_erreur_disque(errno)));
        dossiers_gardes::Fd suivant(::openat(fd->get(), n.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!suivant) {
            if (errno == ELOOP || errno == ENOTDIR)
                return echec(S::interdit);
            return std::unexpected(ErreurMonPc::disque(dossiers_gardes::texte_erreur_disque(errno)));
        }
        if (auto v = dossiers_gardes::verifier_fichier_ouvert(suivant.get(), racine, interdits); !v)
            return std::unexpected(v.error());
        p /= n;
        *fd = std::move(suivant);
    }
    return p;
}

std::string deux_chiffres(std::uint64_t n)
{
    return (n < 10 ? "0" : "") + std::to_string(n);
}

} // namespace

fs::path chemin_index_sauvegarde(const MonPc& m, std::string_view tel)
{
    return m.dossier_appli / nom_index_sauvegarde(tel);
}

IndexSauvegarde index_du_telephone(const MonPc& m, std::string_view tel)
{
    auto texte = plateforme::lire_fichier(chemin_index_sauvegarde(m, tel));
    if (!texte)
        return {};
    return lire_index_sauvegarde(*texte).value_or(IndexSauvegarde{});
}

std::string filtrer_cle_photo(std::string_view cle)
{
    std::string r;
    for (char c : cle) {
        if (r.size() >= 96)
            break;
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == ':' ||
            c == '_')
            r += c;
    }
    return r;
}

ResultatMonPc<json> etat_sauvegarde(MonPc& m, const std::string& session)
{
    auto s = verifier_session(m, session);
    if (!s)
        return std::unexpected(s.error());
    auto t = trouver_telephone(m, s->tel);
    if (!t)
        return std::unexpected(t.error());
    json dossier = nullptr, libre = nullptr, total = nullptr;
    if (auto r = racine_sauvegarde(m, *t)) {
        dossier = r->second + " \u203a ZIZUZE \u203a " + dossiers_gardes::nom_de_fichier_sur(t->nom);
        if (auto e = espace_disque(r->first)) {
            libre = e->first;
            total = e->second;
        }
    }
    const Config c = instantane_config(m);
    json destinations = json::array();
    if (s->acces == AccesSession::complet) {
        destinations.push_back({{"id", nullptr}, {"nom", "Images"}, {"reseau", false}});
        for (const auto& d : c.dossiers)
            if (racine_utilisable(d)) {
                auto e = espace_disque(d.chemin);
                destinations.push_back({{"id", d.id},
                                        {"libre", nul_ou(e ? std::optional(e->first) : std::nullopt)},
                                        {"nom", d.nom},
                                        {"reseau", dossiers_gardes::est_sur_volume(d.chemin)}});
            }
    }
    json racine = nullptr;
    if (auto d = dossier_racine(c, *t))
        racine = d->id;
    return json{{"active", t->sauvegarde.active}, {"derniere", t->sauvegarde.derniere},
                {"destinations", destinations},   {"dossier", dossier},
                {"libre", libre},                 {"nombre", t->sauvegarde.nombre},
                {"octets", t->sauvegarde.octets}, {"parMois", t->sauvegarde.par_mois},
                {"racine", racine},               {"total", total}};
}

ResultatMonPc<json> regler_sauvegarde(MonPc& m, const std::string& session, const json& d)
{
    std::optional<std::string> racine;
    if (auto it = d.find("racine"); it != d.end() && it->is_string())
        racine = it->get<std::string>();
    auto booleen = [&](const char* cle) {
        auto it = d.find(cle);
        return it == d.end() || !it->is_boolean() || it->get<bool>();
    };
    const bool par_mois = booleen("parMois");
    const bool active = booleen("active");
    auto s = verifier_session_lecture(m, session);
    if (!s)
        return std::unexpected(s.error());
    if (racine) {
        const Config c = instantane_config(m);
        if (std::none_of(c.dossiers.begin(), c.dossiers.end(),
                         [&](const Dossier& x) { return x.id == *racine && racine_utilisable(x); }))
            return echec(S::introuvable);
    }
    {
        auto c = m.config.verrouiller();
        if (c.empoisonne())
            return echec(S::session);
        auto t = std::find_if(c->telephones.begin(), c->telephones.end(), [&](const Telephone& x) { return x.id == s->tel; });
        if (t == c->telephones.end())
            return echec(S::jeton);
        t->sauvegarde.racine = racine;
        t->sauvegarde.par_mois = par_mois;
        t->sauvegarde.active = active;
        if (auto r = enregistrer_config_mon_pc(m, *c); !r)
            return std::unexpected(r.error());
    }
    return etat_sauvegarde(m, session);
}

ResultatMonPc<json> commencer_sauvegarde_photo(MonPc& m, const std::string& session, std::string_view texte_cle,
                                               std::string_view nom, std::uint64_t taille, std::uint64_t annee,
                                               std::uint64_t mois)
{
    auto s = verifier_session(m, session);
    if (!s)
        return std::unexpected(s.error());
    auto t = trouver_telephone(m, s->tel);
    if (!t)
        return std::unexpected(t.error());
    if (!t->sauvegarde.active)
        return echec(S::desactive);
    if (taille > ENVOI_TAILLE_MAX)
        return echec(S::taille);
    const std::string cle = filtrer_cle_photo(texte_cle);
    if (cle.size() < 2)
        return echec(S::nom);
    const auto index = index_du_telephone(m, t->id);
    if (auto p = index.photos.find(cle); p != index.photos.end()) {
        struct stat st {};
        if (::lstat(p->second.chemin.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            static_cast<std::uint64_t>(st.st_size) == p->second.taille)
            return json{{"existe", true}};
    }
    auto racine = racine_sauvegarde(m, *t);
    if (!racine)
        return std::unexpected(racine.error());
    DestinationEnvoi dest;
    dest.racine = racine->first;
    if (auto d = dossier_racine(instantane_config(m), *t); d && racine->first == fs::path(d->chemin)) {
        dest.origine = OrigineEnvoi::partage;
        dest.dossier = d->id;
    } else {
        dest.origine = OrigineEnvoi::images;
        // The Pictures folder may not exist yet: it is the user's own, made as any program would.
        std::error_code ec;
        fs::create_directories(dest.racine, ec);
    }
    std::vector<std::string> niveaux{"ZIZUZE", borner_nom(dossiers_gardes::nom_de_fichier_sur(t->nom))};
    if (t->sauvegarde.par_mois && mois >= 1 && mois <= 12 && annee >= 1970 && annee <= 2200) {
        niveaux.push_back(std::to_string(annee));
        niveaux.push_back(deux_chiffres(mois));
    }
    auto chemin = creer_niveaux(dest.racine, niveaux, m.interdits);
    if (!chemin)
        return std::unexpected(chemin.error());
    dest.chemin = *chemin;
    auto r = commencer_envoi(m, *s, session, dest, borner_nom(dossiers_gardes::nom_de_fichier_sur(nom)), taille,
                             coquille::sha256_hex(cle), cle, {});
    if (!r)
        return r;
    (*r)["existe"] = false;
    return r;
}

ResultatMonPc<void> noter_photo_sauvee(MonPc& m, const std::string& tel, const std::string& cle,
                                       const fs::path& chemin, std::uint64_t taille, const std::string& sha256)
{
    auto verrou = m.verrou_sauvegarde.verrouiller();
    if (verrou.empoisonne())
        return echec(S::session);
    auto index = index_du_telephone(m, tel);
    std::optional<std::uint64_t> avant;
    if (auto p = index.photos.find(cle); p != index.photos.end())
        avant = p->second.taille;
    index.photos[cle] = PhotoSauvee{chemin, taille, sha256};
    auto texte = ecrire_index_sauvegarde(index);
    if (!texte)
        return std::unexpected(ErreurMonPc::disque(texte.error()));
    if (auto r = plateforme::creer_dossiers_prives(m.dossier_appli); !r)
        return std::unexpected(ErreurMonPc::disque(dossiers_gardes::texte_erreur_disque(r.error())));
    if (auto r = plateforme::remplacer_fichier(chemin_index_sauvegarde(m, tel), *texte); !r)
        return std::unexpected(ErreurMonPc::disque(dossiers_gardes::texte_erreur_disque(r.error())));
    {
        auto c = m.config.verrouiller();
        if (c.empoisonne())
            return echec(S::session);
        for (auto& t : c->telephones)
            if (t.id == tel) {
                auto& sv = t.sauvegarde;
                sv.nombre = index.photos.size();
                // A photo sent again replaces its bytes in the count instead of adding them.
                const std::uint64_t base = avant ? sv.octets - std::min(sv.octets, *avant) : sv.octets;
                sv.octets = base > UINT64_MAX - taille ? UINT64_MAX : base + taille;
                sv.derniere = coquille::maintenant_ms();
                break;
            }
        if (auto r = enregistrer_config_mon_pc(m, *c); !r)
            return std::unexpected(r.error());
    }
    if (auto g = m.sessions.verrouiller(); !g.empoisonne())
        for (auto& [id, v] : *g)
            if (v.tel == tel)
                ++v.photos;
    return {};
}

} // namespace zizuze::mon_pc
