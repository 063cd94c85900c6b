#include "archives/mod/taches.hpp"

#include <thread>

#include "archives/mod/fenetres.hpp"
#include "cadre/aiguillage.hpp"
#include "cadre/arguments.hpp"
#include "coquille/systeme.hpp"
#include "coquille/texte.hpp"

namespace zizuze::archives {

namespace fs = std::filesystem;

namespace {

using std::chrono::steady_clock;

// How long a worker has to end once it wrote its last line, before it is killed. Its files
// are on the disk by then: it flushes them before that line.
constexpr std::chrono::seconds delai_fin_travailleur{2};
// How long a cancelled worker that says it writes its files to the disk is waited for: a slow
// or busy disk takes seconds, and a kill then would leave the user's files half written.
constexpr std::chrono::minutes delai_ecriture_disque{10};

// Takes the worker out of the task's fields, killed first when asked. The caller ends it with
// `finir` once the fields' lock is released: a worker slow to end never holds the task, nor
// the window that reads it.
std::unique_ptr<ProcessusTravailleur> sortir(ChampsTache& c, bool tuer)
{
    auto enfant = std::move(c.travailleur);
    if (enfant && tuer)
        enfant->tuer();
    return enfant;
}

void finir(std::unique_ptr<ProcessusTravailleur> enfant)
{
    if (enfant && !enfant->attendre_pendant(delai_fin_travailleur)) {
        enfant->tuer();
        enfant->attendre();
    }
}

std::optional<std::string> premier_texte(const nlohmann::json& resultat)
{
    if (!resultat.is_object())
        return std::nullopt;
    for (const char* cle : {"premier", "sortie"})
        if (auto it = resultat.find(cle); it != resultat.end() && it->is_string())
            return it->get<std::string>();
    if (auto it = resultat.find("fichiers"); it != resultat.end() && it->is_array() && !it->empty() &&
                                             (*it)[0].is_string())
        return (*it)[0].get<std::string>();
    if (auto it = resultat.find("dest"); it != resultat.end() && it->is_string())
        return it->get<std::string>();
    return std::nullopt;
}

// The file name of a path given as text; "" when it has none.
std::string nom_texte(const nlohmann::json& v)
{
    if (!v.is_string())
        return {};
    return nom_de_fichier(fs::path(coquille::nom_de_texte(v.get<std::string>())));
}

nlohmann::json membre_ou_nul(const nlohmann::json& objet, const char* cle)
{
    if (objet.is_object())
        if (auto it = objet.find(cle); it != objet.end())
            return *it;
    return nullptr;
}

nlohmann::json vue_rapport(const std::string& genre, const nlohmann::json& r)
{
    nlohmann::json vue = nlohmann::json::object();
    if (genre == "creer") {
        nlohmann::json fichiers = nlohmann::json::array();
        if (auto f = membre_ou_nul(r, "fichiers"); f.is_array())
            for (const auto& e : f)
                if (e.is_string())
                    fichiers.push_back(nom_texte(e));
        vue["fichiers"] = std::move(fichiers);
        vue["octets"] = membre_ou_nul(r, "octets");
    } else if (genre == "reparer") {
        for (const char* cle : {"sauves", "total", "perdus", "chiffres"})
            vue[cle] = membre_ou_nul(r, cle);
        vue["nomSortie"] = nom_texte(membre_ou_nul(r, "sortie"));
    } else {
        if (r.is_object())
            vue = r;
        vue.erase("dest");
        vue.erase("premier");
        vue["dossier"] = nom_texte(membre_ou_nul(r, "dest"));
    }
    return vue;
}

std::uint64_t en_ms(steady_clock::duration d)
{
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
    return ms < 0 ? 0 : static_cast<std::uint64_t>(ms);
}

void surveiller_annulation(std::shared_ptr<TacheArchives> tache)
{
    std::this_thread::sleep_for(std::chrono::seconds(4));
    std::unique_ptr<ProcessusTravailleur> enfant;
    for (;; std::this_thread::sleep_for(std::chrono::milliseconds(250))) {
        auto c = tache->champs.verrouiller();
        if (c.empoisonne() || !c->travailleur)
            return;
        if (c->disque && steady_clock::now() - *c->disque < delai_ecriture_disque)
            continue;  // flushing what it kept: its answer follows
        enfant = sortir(*c, true);
        c->etat = "annule";
        c->erreur = std::pair<std::string, std::string>("annule", "");
        c->duree = steady_clock::now() - c->debut;
        break;
    }
    finir(std::move(enfant));
}

// The task of the call's `id`, for the caller's window.
struct TacheAppelee {
    std::expected<std::shared_ptr<TacheArchives>, std::string> lire(const cadre::Extraction& x) const
    {
        auto p = cadre::lire_parametres(x, cadre::fenetre_appelante, cadre::requis<std::string>("id"));
        if (!p)
            return std::unexpected(p.error());
        auto archives = x.etat<Archives>();
        if (!archives)
            return std::unexpected(archives.error());
        return tache_de_fenetre(**archives, std::get<0>(*p).label(), std::get<1>(*p));
    }
};
constexpr TacheAppelee tache_appelee{};

} // namespace

using ReponseCommande = std::expected<cadre::ReponseIpc, std::string>;

namespace {

// `f` on the task's fields under their lock; the lock's error when it was left poisoned.
template <class F>
ReponseCommande sous_champs(TacheArchives& tache, F&& f)
{
    auto c = tache.champs.verrouiller();
    if (c.empoisonne())
        return std::unexpected(erreur_verrou());
    return std::forward<F>(f)(*c);
}

} // namespace

std::expected<std::string, std::string>
lancer_tache_archives(Archives& archives, std::string genre, const std::string& fenetre,
                      const nlohmann::json& requete, std::optional<fs::path> chemin)
{
    auto travailleur = lancer_travailleur(requete);
    if (!travailleur)
        return std::unexpected(travailleur.error());
    std::string id = coquille::jeton_hasard().substr(0, 20);
    auto tache = std::make_shared<TacheArchives>();
    {
        auto c = tache->champs.verrouiller();
        c->fenetre = fenetre;
        c->chemin = std::move(chemin);
        c->travailleur = std::move(travailleur->enfant);
        c->debut = steady_clock::now();
        c->genre = std::move(genre);
    }
    {
        auto taches = archives.taches.verrouiller();
        // Dropping the entry closes the worker's pipes: it cancels and ends by itself.
        if (taches.empoisonne())
            return std::unexpected(erreur_verrou());
        (*taches)[id] = tache;
    }
    try {
        std::thread(suivre_travailleur, tache, std::move(travailleur->sortie)).detach();
    } catch (const std::system_error& e) {
        std::unique_ptr<ProcessusTravailleur> enfant;
        {
            auto c = tache->champs.verrouiller();
            enfant = sortir(*c, true);
            c->etat = "erreur";
            c->erreur = std::pair<std::string, std::string>("es", e.what());
            c->duree = steady_clock::now() - c->debut;
        }
        finir(std::move(enfant));
    }
    return id;
}

namespace {

// Follows the worker's lines into the task until its last one or the end of its output;
// gives back the worker taken out of the task (killed when it ended without a last line).
std::unique_ptr<ProcessusTravailleur> lire_travailleur(TacheArchives& tache, LecteurLignes& sortie)
{
    for (;;) {
        auto ligne = sortie.lire();
        if (!ligne || !*ligne)
            break;
        auto message = lire_ligne_travailleur(sans_fin_de_ligne(std::move(**ligne)));
        if (!message)
            continue;
        auto c = tache.champs.verrouiller();
        if (c.empoisonne()) {
            if (std::holds_alternative<Progression>(*message))
                continue;
            return nullptr;
        }
        if (auto* p = std::get_if<Progression>(&*message)) {
            c->octets_faits = p->octets_faits;
            c->octets_total = p->octets_total;
            c->fichiers_faits = p->fichiers_faits;
            c->fichiers_total = p->fichiers_total;
            c->nom = std::move(p->nom);
            if (!p->disque)
                c->disque.reset();
            else if (!c->disque)
                c->disque = steady_clock::now();
            continue;
        }
        c->disque.reset();
        if (auto* f = std::get_if<Fin>(&*message)) {
            c->etat = "fini";
            if (auto premier = premier_texte(f->valeur))
                c->chemin = fs::path(coquille::nom_de_texte(*premier));
            c->rapport = std::move(f->valeur);
        } else {
            auto& e = std::get<Erreur>(*message);
            c->etat = e.code == "annule" ? "annule" : "erreur";
            c->erreur = std::pair(std::move(e.code), std::move(e.detail));
        }
        c->duree = steady_clock::now() - c->debut;
        return sortir(*c, false);
    }
    // The output ended without a final line: the worker died (crash, kill) or never started.
    auto c = tache.champs.verrouiller();
    if (c->etat != "annule") {
        c->etat = "erreur";
        c->erreur = std::pair<std::string, std::string>(ERREUR_TRAVAIL_ARRETE.first, ERREUR_TRAVAIL_ARRETE.second);
    }
    c->duree = steady_clock::now() - c->debut;
    return sortir(*c, true);
}

} // namespace

void suivre_travailleur(std::shared_ptr<TacheArchives> tache, LecteurLignes sortie)
{
    finir(lire_travailleur(*tache, sortie));
}

void annuler_taches_fenetre(Archives& archives, const std::string& fenetre, bool sortie)
{
    auto taches = archives.taches.verrouiller();
    if (taches.empoisonne())
        return;
    for (auto& [id, tache] : *taches) {
        auto c = tache->champs.verrouiller();
        if (c.empoisonne())
            continue;
        if (c->fenetre == fenetre && (c->etat == "en-cours" || c->etat == "pause") && c->travailleur)
            envoyer_ligne_travailleur(*c->travailleur, sortie ? "couper" : "annuler");
    }
}

nlohmann::json vue_tache(const std::string& id, const ChampsTache& c)
{
    nlohmann::json v = nlohmann::json::object();
    v["id"] = id;
    v["genre"] = c.genre;
    v["etat"] = c.etat;
    v["octetsFaits"] = c.octets_faits;
    v["octetsTotal"] = c.octets_total;
    v["fichiersFaits"] = c.fichiers_faits;
    v["fichiersTotal"] = c.fichiers_total;
    v["fichier"] = c.nom;
    v["ecritureDisque"] = c.disque.has_value();  // done, the files being written to the disk
    v["ecoule"] = en_ms(c.duree.value_or(steady_clock::now() - c.debut));
    if (c.rapport)
        v["rapport"] = vue_rapport(c.genre, *c.rapport);
    if (c.erreur)
        v["erreur"] = {{"code", c.erreur->first}, {"detail", c.erreur->second}};
    return v;
}

void archives_tache(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> ReponseCommande {
        auto tache = tache_appelee.lire(x);
        if (!tache)
            return std::unexpected(tache.error());
        return sous_champs(**tache, [&](ChampsTache& c) -> ReponseCommande {
            return cadre::ReponseIpc::json(vue_tache(*x.argument<std::string>("id"), c));
        });
    });
}

void archives_tache_annuler(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> ReponseCommande {
        auto tache = tache_appelee.lire(x);
        if (!tache)
            return std::unexpected(tache.error());
        auto envoi = sous_champs(**tache, [](ChampsTache& c) -> ReponseCommande {
            if (c.travailleur)
                envoyer_ligne_travailleur(*c.travailleur, "annuler");
            return cadre::ReponseIpc::json(nullptr);
        });
        if (!envoi)
            return envoi;
        try {
            std::thread(surveiller_annulation, *tache).detach();
        } catch (const std::system_error&) {
        }
        return envoi;
    });
}

void archives_tache_pause(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> ReponseCommande {
        auto p = cadre::lire_parametres(x, tache_appelee, cadre::requis<bool>("pause"));
        if (!p)
            return std::unexpected(p.error());
        auto& [tache, pause] = *p;
        return sous_champs(*tache, [pause](ChampsTache& c) -> ReponseCommande {
            if (c.etat == "en-cours" || c.etat == "pause") {
                if (c.travailleur)
                    envoyer_ligne_travailleur(*c.travailleur, pause ? "pause" : "reprendre");
                c.etat = pause ? "pause" : "en-cours";
            }
            return cadre::ReponseIpc::json(nullptr);
        });
    });
}

void archives_montrer(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> ReponseCommande {
        auto tache = tache_appelee.lire(x);
        if (!tache)
            return std::unexpected(tache.error());
        std::optional<fs::path> chemin;
        if (auto lu = sous_champs(**tache, [&](ChampsTache& c) -> ReponseCommande {
                chemin = c.chemin;
                return cadre::ReponseIpc::json(nullptr);
            });
            !lu)
            return lu;
        if (!chemin)
            return std::unexpected("es:rien à montrer");
        std::error_code ec;
        auto canonique = fs::canonical(*chemin, ec);
        if (ec)
            return std::unexpected("es:" + ec.message());
        if (auto r = x.appli().reveler(canonique.string()); !r)
            return std::unexpected("es:" + r.error());
        return cadre::ReponseIpc::json(nullptr);
    });
}

} // namespace zizuze::archives
