#include "cadre/application.hpp"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cxxabi.h>
#include <fstream>
#include <iterator>
#include <mutex>
#include <unistd.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cadre/aiguillage.hpp"
#include "cadre/noyau.hpp"
#include "cadre/pont.hpp"
#include "cadre/url.hpp"
#include "plateforme/remplacement.hpp"

namespace zizuze::cadre {

namespace detail {

std::string nom_type(const std::type_info& t)
{
    int statut = 0;
    char* nom = abi::__cxa_demangle(t.name(), nullptr, nullptr, &statut);
    std::string r = statut == 0 && nom ? nom : t.name();
    std::free(nom);
    return r;
}

std::shared_ptr<InfoFenetre> Noyau::info(std::string_view label) const
{
    std::lock_guard l(m);
    auto it = fenetres.find(label);
    return it == fenetres.end() ? nullptr : it->second;
}

void Noyau::evenement_fenetre(EvenementFenetre& e)
{
    auto a = appli();
    std::vector<std::function<void(Application&, const EvenementFenetre&)>> globaux;
    std::vector<std::function<void(EvenementFenetre&)>> propres;
    {
        std::lock_guard l(m);
        globaux = ecouteurs;
        if (auto it = fenetres.find(e.label); it != fenetres.end())
            propres = it->second->gestionnaires;
    }
    for (auto& g : globaux)
        g(a, e);
    for (auto& p : plugins)
        p->evenement_fenetre(a, e);
    for (auto& p : propres)
        p(e);
}

void Noyau::pret()
{
    auto a = appli();
    if (preparation) {
        auto r = preparation(a);
        if (!r) {
            std::fprintf(stderr, "Failed to setup app: %s\n", r.error().c_str());
            std::fflush(stderr);
            std::abort();
        }
    }
    if (execution) {
        EvenementExecution e;
        e.sorte = EvenementExecution::Sorte::pret;
        execution(a, e);
    }
}

void Noyau::demande_quitter(std::optional<int> code)
{
    if (boucle != 1)
        return;
    auto a = appli();
    if (execution) {
        EvenementExecution e;
        e.sorte = EvenementExecution::Sorte::quitter_demande;
        e.code = code;
        execution(a, e);
        if (e.empeche())
            return;
    }
    code_sortie = code.value_or(0);
    sortie_decidee = true;
    for (auto& p : plugins)
        p->avant_sortie(a);
    std::vector<std::string> labels;
    {
        std::lock_guard l(m);
        for (auto& [label, info] : fenetres)
            labels.push_back(label);
    }
    for (auto& label : labels)
        (void)moteur->appliquer(label, op::Detruire{});
    moteur->arreter();
}

bool Noyau::fermeture_demandee(const std::string& label)
{
    EvenementFenetre e{EvenementFenetre::Sorte::fermeture_demandee, label};
    evenement_fenetre(e);
    return !e.empeche();
}

void Noyau::fenetre_detruite(const std::string& label)
{
    EvenementFenetre e{EvenementFenetre::Sorte::detruite, label};
    evenement_fenetre(e);
    std::lock_guard l(m);
    fenetres.erase(label);
}

void Noyau::focus_change(const std::string& label, bool focus)
{
    EvenementFenetre e{EvenementFenetre::Sorte::focus, label};
    e.focus = focus;
    evenement_fenetre(e);
}

void Noyau::geometrie_change(const std::string& label, bool deplacee, bool redimensionnee)
{
    if (deplacee) {
        EvenementFenetre e{EvenementFenetre::Sorte::deplacee, label};
        evenement_fenetre(e);
    }
    if (redimensionnee) {
        EvenementFenetre e{EvenementFenetre::Sorte::redimensionnee, label};
        evenement_fenetre(e);
    }
}

bool Noyau::navigation(const std::string& label, const std::string& url)
{
    auto i = info(label);
    if (!i || !i->options.navigation)
        return true;
    return i->options.navigation(url);
}

void Noyau::nouvelle_fenetre(const std::string& label, const std::string& url)
{
    if (auto i = info(label); i && i->options.nouvelle_fenetre)
        i->options.nouvelle_fenetre(url);
}

std::optional<DescriptionFenetre> Noyau::fenetre_liee(const std::string& label, const std::string& url)
{
    auto i = info(label);
    if (!i || !i->options.fenetre_liee)
        return std::nullopt;
    auto o = i->options.fenetre_liee(url);
    if (!o)
        return std::nullopt;
    auto nouvelle = std::make_shared<InfoFenetre>();
    nouvelle->options = *o;
    {
        std::lock_guard l(m);
        if (!fenetres.emplace(o->label, nouvelle).second)
            return std::nullopt;
    }
    DescriptionFenetre d;
    d.url_complete = url;
    d.options = std::move(*o);
    return d;
}

void Noyau::chargement(const std::string& label, Chargement c, const std::string& url)
{
    if (auto i = info(label); i && i->options.chargement)
        i->options.chargement(c, url);
}

void Noyau::titre_change(const std::string& label, const std::string& titre)
{
    if (auto i = info(label); i && i->options.titre_change)
        i->options.titre_change(titre);
}

bool Noyau::echec_chargement(const std::string& label, const EchecChargement& e)
{
    std::function<void(const EchecChargement&)> g;
    if (auto i = info(label)) {
        std::lock_guard l(m);
        g = i->echec_chargement;
    }
    if (!g)
        return false;
    g(e);
    return true;
}

namespace {

// The framework's own window commands that pages may be granted.
bool commande_fenetre(const std::string& commande, Appel& appel)
{
    if (commande != "set_fullscreen" && commande != "start_dragging")
        return false;
    repondre_avec(appel, [&](Extraction& x) -> std::expected<ReponseIpc, std::string> {
        auto fenetre = x.fenetre();
        if (!fenetre)
            return std::unexpected(fenetre.error());
        std::expected<void, std::string> r;
        if (commande == "set_fullscreen") {
            auto valeur = x.argument<bool>("value");
            if (!valeur)
                return std::unexpected(valeur.error());
            r = fenetre->appliquer(op::PleinEcran{*valeur});
        } else {
            r = fenetre->appliquer(op::Glisser{});
        }
        if (!r)
            return std::unexpected(r.error());
        return ReponseIpc::json(nullptr);
    });
    return true;
}

} // namespace

void Noyau::message_ipc(RequeteIpc requete, std::function<void(ReponseIpc)> reponse)
{
    Appel appel{appli(), std::move(requete), Repondeur(std::move(reponse)), {}};
    std::string commande = appel.requete.commande;
    // Called from the engine's loop: whatever a handler throws becomes the call's answer.
    try {
        const auto& r = appel.requete;
        if (!r.cadre_principal) {
            appel.reponse.erreur("appel refusé : une page d'un cadre intérieur n'a pas accès à l'application");
            return;
        }
        auto acces = contexte.acces.verifier(r.commande, r.fenetre, r.origine);
        if (!acces) {
            appel.reponse.erreur(acces.error());
            return;
        }
        for (const Portee* p : *acces) {
            nlohmann::json portee = {{"autorise", p->autorise}, {"refuse", p->refuse}};
            appel.portees.push_back(std::move(portee));
        }
        if (commande.starts_with("plugin:")) {
            auto barre = commande.find('|');
            if (barre != std::string::npos) {
                std::string nom = commande.substr(7, barre - 7);
                std::string sous = commande.substr(barre + 1);
                if (nom == "window" && commande_fenetre(sous, appel))
                    return;
                for (auto& p : plugins)
                    if (p->nom() == nom && p->invoquer(sous, appel))
                        return;
            }
        } else if (ipc && ipc(std::move(appel))) {
            return;
        }
        // Pages recognise an application too old for a command by these English phrases.
        appel.reponse.erreur(fmt::format("unknown command {}", commande));
    } catch (const std::exception& e) {
        // A call handed on and dropped by the unwinding has already been answered.
        appel.reponse.erreur(fmt::format("commande {} : erreur interne : {}", commande, e.what()));
    } catch (...) {
        appel.reponse.erreur(fmt::format("commande {} : erreur interne", commande));
    }
}

void Noyau::requete_schema(const std::string& schema, const std::string& webview, RequeteHttp requete,
                           RepondeurSchema repondeur)
{
    if (schema == SCHEMA_LOCAL) {
        auto a = analyser_url(requete.uri);
        std::string chemin = a && !a->chemin.empty() ? a->chemin : "/";
        if (chemin.ends_with('/'))
            chemin += "index.html";
        auto it = contexte.pages.find(chemin);
        if (it == contexte.pages.end() || (a && a->hote != HOTE_LOCAL)) {
            repondeur.repondre(coquille::ReponseLocale{404, {}, {}});
            return;
        }
        repondeur.repondre(coquille::ReponseLocale{200, {{"Content-Type", it->second.type_mime}}, it->second.contenu});
        return;
    }
    GestionnaireSchema g;
    {
        std::lock_guard l(m);
        for (auto& [nom, gestionnaire] : schemas)
            if (nom == schema)
                g = gestionnaire;
    }
    if (!g) {
        repondeur.repondre(coquille::ReponseLocale{404, {}, {}});
        return;
    }
    g(ContexteSchema{appli(), webview}, std::move(requete), std::move(repondeur));
}

void Noyau::menu(const std::string& id)
{
    auto a = appli();
    std::function<void(Application&, const std::string&)> icone;
    std::vector<std::function<void(Application&, const std::string&)>> globaux;
    {
        std::lock_guard l(m);
        for (auto& [nom, ic] : icones)
            if (ic.menu.trouver(id))
                icone = ic.sur_menu;
        globaux = ecouteurs_menu;
    }
    if (icone) {
        icone(a, id);
        return;
    }
    if (id == "cadre:quitter") {
        demande_quitter(std::nullopt);
        return;
    }
    if (id == "cadre:fermer-fenetre") {
        for (auto& label : a.fenetres())
            if (auto f = a.fenetre(label); f && f->a_le_focus().value_or(false)) {
                (void)f->fermer();
                break;
            }
        return;
    }
    for (auto& g : globaux)
        g(a, id);
}

void Noyau::icone_barre(const std::string& id, const EvenementIcone& e)
{
    std::function<void(Application&, const EvenementIcone&)> g;
    {
        std::lock_guard l(m);
        if (auto it = icones.find(id); it != icones.end())
            g = it->second.sur_icone;
    }
    if (g) {
        auto a = appli();
        g(a, e);
    }
}

void Noyau::quitter_demande()
{
    demande_quitter(std::nullopt);
}

void Noyau::documents_ouverts(std::vector<std::string> urls)
{
    if (!execution)
        return;
    auto a = appli();
    EvenementExecution e;
    e.sorte = EvenementExecution::Sorte::documents_ouverts;
    e.urls = std::move(urls);
    execution(a, e);
}

std::vector<std::string> Noyau::journal_construction() const
{
    std::lock_guard l(m);
    return journal;
}

void Noyau::reouverture(bool fenetres_visibles)
{
    if (!execution)
        return;
    auto a = appli();
    EvenementExecution e;
    e.sorte = EvenementExecution::Sorte::reouverture;
    e.fenetres_visibles = fenetres_visibles;
    execution(a, e);
}

} // namespace detail

// ---- Application ----

std::shared_ptr<void> Application::etat_par_type(const std::type_info& t) const
{
    std::lock_guard l(n_->m);
    auto it = n_->etats.find(std::type_index(t));
    return it == n_->etats.end() ? nullptr : it->second;
}

bool Application::enregistrer_etat(const std::type_info& t, std::shared_ptr<void> valeur) const
{
    std::lock_guard l(n_->m);
    bool ajoute = n_->etats.emplace(std::type_index(t), std::move(valeur)).second;
    if (ajoute)
        n_->journal.push_back("etat " + detail::nom_type(t));
    return ajoute;
}

namespace {

bool label_valide(std::string_view label)
{
    if (label.empty())
        return false;
    for (unsigned char c : label)
        if (!std::isalnum(c) && c != '-' && c != '/' && c != ':' && c != '_')
            return false;
    return true;
}

} // namespace

std::expected<Fenetre, std::string> Application::creer_fenetre(OptionsFenetre options) const
{
    if (!label_valide(options.label))
        return std::unexpected(fmt::format("étiquette de fenêtre invalide : {}", options.label));
    std::expected<void, std::string> r;
    std::string label = options.label;
    auto lancement = executer_principal([&] {
        DescriptionFenetre d;
        d.url_complete = options.page_propre ? url_page_propre(options.url) : options.url;
        d.scripts_debut.push_back(script_pont(n_->moteur->expression_envoi()));
        for (auto& p : n_->plugins)
            for (auto& s : p->scripts_page())
                d.scripts_debut.push_back(std::move(s));
        for (auto& p : n_->plugins)
            for (auto& s : p->scripts_fenetre(label))
                d.scripts_debut.push_back(std::move(s));
        for (auto& s : options.scripts)
            d.scripts_debut.push_back(s);
        auto info = std::make_shared<detail::InfoFenetre>();
        info->options = options;
        d.options = std::move(options);
        {
            std::lock_guard l(n_->m);
            if (!n_->fenetres.emplace(label, info).second) {
                r = std::unexpected(fmt::format("une fenêtre « {} » existe déjà", label));
                return;
            }
        }
        r = n_->moteur->creer_fenetre(d);
        if (!r) {
            std::lock_guard l(n_->m);
            n_->fenetres.erase(label);
        }
    });
    if (!lancement)
        return std::unexpected(lancement.error());
    if (!r)
        return std::unexpected(r.error());
    Fenetre f(n_, label);
    for (auto& p : n_->plugins)
        p->fenetre_creee(f);
    return f;
}

std::optional<Fenetre> Application::fenetre(std::string_view label) const
{
    if (!n_->info(label))
        return std::nullopt;
    return Fenetre(n_, std::string(label));
}

std::vector<std::string> Application::fenetres() const
{
    std::lock_guard l(n_->m);
    std::vector<std::string> r;
    for (auto& [label, info] : n_->fenetres)
        r.push_back(label);
    return r;
}

void Application::emettre(const std::string& nom, const nlohmann::json& detail) const
{
    std::string script = script_evenement(nom, detail);
    for (auto& label : fenetres())
        if (auto f = fenetre(label))
            (void)f->evaluer(script);
}

std::optional<Menu> Application::menu() const
{
    std::lock_guard l(n_->m);
    return n_->menu_app;
}

std::expected<void, std::string> Application::poser_menu(Menu menu) const
{
    std::expected<void, std::string> r;
    auto lancement = executer_principal([&] {
        r = n_->moteur->poser_menu_application(menu);
        if (r) {
            std::lock_guard l(n_->m);
            n_->menu_app = std::move(menu);
        }
    });
    return lancement ? r : lancement;
}

void Application::sur_menu(std::function<void(Application&, const std::string&)> ecouteur) const
{
    std::lock_guard l(n_->m);
    n_->ecouteurs_menu.push_back(std::move(ecouteur));
}

std::expected<void, std::string> Application::creer_icone_barre(IconeBarre icone) const
{
    std::expected<void, std::string> r;
    auto lancement = executer_principal([&] {
        {
            std::lock_guard l(n_->m);
            if (n_->icones.contains(icone.id)) {
                r = std::unexpected(fmt::format("une icône « {} » existe déjà", icone.id));
                return;
            }
        }
        r = n_->moteur->poser_icone_barre(icone);
        if (r) {
            std::lock_guard l(n_->m);
            n_->icones.emplace(icone.id, std::move(icone));
        }
    });
    return lancement ? r : lancement;
}

bool Application::icone_barre_existe(const std::string& id) const
{
    std::lock_guard l(n_->m);
    return n_->icones.contains(id);
}

std::expected<void, std::string> Application::infobulle_icone_barre(const std::string& id,
                                                                    const std::string& texte) const
{
    std::expected<void, std::string> r;
    auto lancement = executer_principal([&] {
        {
            std::lock_guard l(n_->m);
            auto it = n_->icones.find(id);
            if (it == n_->icones.end()) {
                r = std::unexpected(fmt::format("icône introuvable : {}", id));
                return;
            }
            it->second.infobulle = texte;
        }
        r = n_->moteur->infobulle_icone_barre(id, texte);
    });
    return lancement ? r : lancement;
}

std::expected<void, std::string> Application::retirer_icone_barre(const std::string& id) const
{
    std::expected<void, std::string> r;
    auto lancement = executer_principal([&] {
        {
            std::lock_guard l(n_->m);
            if (n_->icones.erase(id) == 0) {
                r = std::unexpected(fmt::format("icône introuvable : {}", id));
                return;
            }
        }
        r = n_->moteur->retirer_icone_barre(id);
    });
    return lancement ? r : lancement;
}

std::expected<void, std::string> Application::regler_element(const std::string& id,
                                                             const std::function<void(ElementMenu&)>& changement) const
{
    std::expected<void, std::string> r = std::unexpected(fmt::format("élément de menu introuvable : {}", id));
    auto lancement = executer_principal([&] {
        std::optional<ElementMenu> change;
        {
            std::lock_guard l(n_->m);
            ElementMenu* e = n_->menu_app ? n_->menu_app->trouver(id) : nullptr;
            for (auto it = n_->icones.begin(); !e && it != n_->icones.end(); ++it)
                e = it->second.menu.trouver(id);
            if (e) {
                changement(*e);
                change = *e;
            }
        }
        if (change)
            r = n_->moteur->element_change(*change);
    });
    return lancement ? r : lancement;
}

std::expected<void, std::string> Application::remplacer_sous_menu(const std::string& icone,
                                                                  const std::string& sous_menu,
                                                                  std::vector<ElementMenu> entrees) const
{
    std::expected<void, std::string> r = std::unexpected(fmt::format("sous-menu introuvable : {}", sous_menu));
    auto lancement = executer_principal([&] {
        Menu copie;
        {
            std::lock_guard l(n_->m);
            auto it = n_->icones.find(icone);
            if (it == n_->icones.end())
                return;
            ElementMenu* e = it->second.menu.trouver(sous_menu);
            if (!e || e->sorte != ElementMenu::Sorte::sous_menu)
                return;
            e->enfants = std::move(entrees);
            copie = it->second.menu;
        }
        r = n_->moteur->menu_icone_change(icone, copie);
    });
    return lancement ? r : lancement;
}

void Application::dialogue(DemandeDialogue d, std::function<void(ReponseDialogue)> fin) const
{
    auto n = n_;
    sur_fil_principal([n, d = std::move(d), fin = std::move(fin)]() mutable { n->moteur->dialogue(d, std::move(fin)); });
}

std::expected<ReponseDialogue, std::string> Application::dialogue_bloquant(DemandeDialogue d) const
{
    if (est_fil_principal())
        return std::unexpected("dialogue bloquant impossible sur le fil principal");
    auto promesse = std::make_shared<std::promise<ReponseDialogue>>();
    auto futur = promesse->get_future();
    dialogue(std::move(d), [promesse](ReponseDialogue r) { promesse->set_value(std::move(r)); });
    while (futur.wait_for(std::chrono::milliseconds(200)) != std::future_status::ready)
        if (n_->boucle == 2)
            return std::unexpected("dialogue abandonné : l'application se ferme");
    return futur.get();
}

std::expected<void, std::string> Application::notifier(const Notification& notification) const
{
    std::expected<void, std::string> r;
    auto lancement = executer_principal([&] { r = n_->moteur->notifier(notification); });
    return lancement ? r : lancement;
}

std::expected<std::vector<Ecran>, std::string> Application::ecrans() const
{
    std::expected<std::vector<Ecran>, std::string> r;
    auto lancement = executer_principal([&] { r = n_->moteur->ecrans(); });
    if (!lancement)
        return std::unexpected(lancement.error());
    return r;
}

std::expected<void, std::string> Application::ouvrir_dehors(const std::string& cible) const
{
    std::expected<void, std::string> r;
    auto lancement = executer_principal([&] { r = n_->moteur->ouvrir_dehors(cible); });
    return lancement ? r : lancement;
}

std::expected<void, std::string> Application::reveler(const std::string& chemin) const
{
    std::expected<void, std::string> r;
    auto lancement = executer_principal([&] { r = n_->moteur->reveler(chemin); });
    return lancement ? r : lancement;
}

void Application::sur_fil_principal(std::function<void()> travail) const
{
    // Once the loop has ended nothing would run the work, and a queued handle on the
    // application would keep it alive for good.
    if (n_->boucle == 2)
        return;
    n_->moteur->poster(std::move(travail));
}

bool Application::est_fil_principal() const
{
    return n_->moteur->sur_fil_principal();
}

std::expected<void, std::string> Application::executer_principal(std::function<void()> f) const
{
    if (est_fil_principal()) {
        f();
        return {};
    }
    if (n_->boucle == 2)
        return std::unexpected("boucle d'événements arrêtée");
    // The work may use the caller's references, so it runs only while this thread waits: once
    // the wait is given up it is skipped, and a wait is never given up while it runs.
    struct Partage {
        std::mutex m;
        std::condition_variable cv;
        enum { attente, en_cours, fait, abandon } etat = attente;
        std::function<void()> f;
        std::string echec;
    };
    auto p = std::make_shared<Partage>();
    p->f = std::move(f);
    n_->moteur->poster([p] {
        {
            std::lock_guard l(p->m);
            if (p->etat == Partage::abandon)
                return;
            p->etat = Partage::en_cours;
        }
        std::string echec;
        try {
            p->f();
        } catch (const std::exception& e) {
            echec = e.what();
        } catch (...) {
            echec = "erreur inconnue";
        }
        std::lock_guard l(p->m);
        p->echec = std::move(echec);
        p->etat = Partage::fait;
        p->cv.notify_all();
    });
    std::unique_lock l(p->m);
    for (int apres_arret = 0; p->etat != Partage::fait;) {
        p->cv.wait_for(l, std::chrono::milliseconds(100));
        if (p->etat == Partage::attente && n_->boucle == 2 && ++apres_arret > 1) {
            p->etat = Partage::abandon;
            return std::unexpected("boucle d'événements arrêtée");
        }
    }
    if (!p->echec.empty())
        return std::unexpected(p->echec);
    return {};
}

Runtime& Application::runtime() const
{
    return n_->runtime;
}

const Contexte& Application::contexte() const
{
    return n_->contexte;
}

void Application::quitter(int code) const
{
    auto n = n_;
    sur_fil_principal([n, code] { n->demande_quitter(code); });
}

bool Application::sortie_decidee() const
{
    return n_->sortie_decidee.load();
}

void Application::demander_quitter() const
{
    auto n = n_;
    sur_fil_principal([n] { n->demande_quitter(std::nullopt); });
}

void Application::redemarrer() const
{
    auto n = n_;
    sur_fil_principal([n] {
        n->redemarrage = true;
        n->demande_quitter(0);
    });
}

std::vector<Plugin*> Application::plugins() const
{
    std::vector<Plugin*> r;
    for (auto& p : n_->plugins)
        r.push_back(p.get());
    return r;
}

std::vector<std::string> Application::journal() const
{
    std::lock_guard l(n_->m);
    return n_->journal;
}

void Application::recevoir_ipc(RequeteIpc requete, std::function<void(ReponseIpc)> reponse) const
{
    n_->message_ipc(std::move(requete), std::move(reponse));
}

namespace {

// Starts this program again with the arguments it was given.
void relancer()
{
    std::ifstream f("/proc/self/cmdline", std::ios::binary);
    std::string tout((std::istreambuf_iterator<char>(f)), {});
    std::vector<std::string> args;
    std::string courant;
    for (char c : tout) {
        if (c == '\0') {
            args.push_back(courant);
            courant.clear();
        } else {
            courant += c;
        }
    }
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    (void)plateforme::remplacer_processus("/proc/self/exe", argv.data());
    std::fprintf(stderr, "redémarrage impossible\n");
}

} // namespace

int Application::executer(std::function<void(Application&, EvenementExecution&)> gestionnaire)
{
    n_->execution = std::move(gestionnaire);
    n_->boucle = 1;
    n_->moteur->executer(*n_);
    n_->boucle = 2;
    EvenementExecution e;
    e.sorte = EvenementExecution::Sorte::sortie;
    if (n_->execution)
        n_->execution(*this, e);
    for (auto& p : n_->plugins)
        p->sortie(*this);
    int code = n_->code_sortie.value_or(0);
    {
        // Handlers may hold handles on the application: drop them so nothing keeps it alive.
        std::lock_guard l(n_->m);
        n_->fenetres.clear();
        n_->ecouteurs.clear();
        n_->ecouteurs_menu.clear();
        n_->icones.clear();
        n_->schemas.clear();
    }
    n_->execution = nullptr;
    n_->preparation = nullptr;
    n_->ipc = nullptr;
    if (n_->redemarrage) {
        std::fflush(nullptr);
        relancer();
    }
    return code;
}

std::string Application::url_page_propre(std::string_view chemin)
{
    return fmt::format("{}://{}{}{}", SCHEMA_LOCAL, HOTE_LOCAL, chemin.starts_with('/') ? "" : "/", chemin);
}

// ---- Constructeur ----

Constructeur::Constructeur(std::unique_ptr<Moteur> moteur) : n_(std::make_shared<detail::Noyau>(std::move(moteur))) {}
Constructeur::~Constructeur() = default;
Constructeur::Constructeur(Constructeur&&) noexcept = default;

Constructeur& Constructeur::plugin(std::unique_ptr<Plugin> p)
{
    std::lock_guard l(n_->m);
    n_->journal.push_back("plugin " + p->nom());
    n_->plugins.push_back(std::move(p));
    return *this;
}

Constructeur& Constructeur::gerer_type(const std::type_info& t, std::shared_ptr<void> valeur)
{
    if (!Application(n_).enregistrer_etat(t, std::move(valeur))) {
        std::lock_guard l(n_->m);
        if (!n_->erreur_construction)
            n_->erreur_construction = fmt::format("état enregistré deux fois : {}", detail::nom_type(t));
    }
    return *this;
}

Constructeur& Constructeur::ecouteur_fenetre(std::function<void(Application&, const EvenementFenetre&)> ecouteur)
{
    std::lock_guard l(n_->m);
    n_->journal.push_back("ecouteur-fenetre");
    n_->ecouteurs.push_back(std::move(ecouteur));
    return *this;
}

Constructeur& Constructeur::schema_asynchrone(std::string nom, GestionnaireSchema gestionnaire)
{
    std::lock_guard l(n_->m);
    n_->journal.push_back("schema " + nom);
    n_->schemas.emplace_back(std::move(nom), std::move(gestionnaire));
    return *this;
}

Constructeur& Constructeur::preparation(std::function<std::expected<void, std::string>(Application&)> crochet)
{
    std::lock_guard l(n_->m);
    n_->journal.push_back("preparation");
    n_->preparation = std::move(crochet);
    return *this;
}

Constructeur& Constructeur::gestionnaire_ipc(std::function<bool(Appel&&)> gestionnaire)
{
    std::lock_guard l(n_->m);
    n_->journal.push_back("ipc");
    n_->ipc = std::move(gestionnaire);
    return *this;
}

std::expected<Application, std::string> Constructeur::construire(Contexte contexte)
{
    if (n_->erreur_construction)
        return std::unexpected(*n_->erreur_construction);
    n_->contexte = std::move(contexte);
    if (auto r = n_->moteur->enregistrer_schema(std::string(SCHEMA_LOCAL)); !r)
        return std::unexpected(r.error());
    std::vector<std::string> noms;
    {
        std::lock_guard l(n_->m);
        for (auto& [nom, g] : n_->schemas)
            noms.push_back(nom);
    }
    for (auto& nom : noms)
        if (auto r = n_->moteur->enregistrer_schema(nom); !r)
            return std::unexpected(r.error());
    Application a(n_);
    for (auto& p : n_->plugins)
        if (auto r = p->initialiser(a); !r)
            return std::unexpected(fmt::format("{} : {}", p->nom(), r.error()));
    return a;
}

} // namespace zizuze::cadre
