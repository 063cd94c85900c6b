// The backend interface: what a windowing backend (GTK/WebKitGTK, headless) implements.
// The core calls it on the main thread only, except poster() and sur_fil_principal().
// The backend reports what happens through RappelsMoteur, on the main thread, except
// requete_schema which it may call from any thread.
#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "cadre/dialogues.hpp"
#include "cadre/fenetre.hpp"
#include "cadre/ipc.hpp"
#include "cadre/menu.hpp"
#include "cadre/schema.hpp"

namespace zizuze::cadre {

// A window as the backend builds it: the owner's options plus the start scripts the core
// composed (page bridge first, then the plug-ins' scripts in order, then the options' own).
struct DescriptionFenetre {
    OptionsFenetre options;
    std::string url_complete;            // the address to load
    std::vector<std::string> scripts_debut;
};

struct Notification {
    std::string titre;
    std::string corps;
    std::string etiquette; // groups notifications (replaced, removed together)
    bool son = false;
};

class RappelsMoteur {
public:
    virtual ~RappelsMoteur() = default;
    virtual void pret() = 0;
    // A window asks to close (user, or op::Fermer): true lets it go.
    virtual bool fermeture_demandee(const std::string& label) = 0;
    virtual void fenetre_detruite(const std::string& label) = 0;
    virtual void focus_change(const std::string& label, bool focus) = 0;
    // The window's frame moved and/or its size changed.
    virtual void geometrie_change(const std::string&, bool /*deplacee*/, bool /*redimensionnee*/) {}
    virtual bool navigation(const std::string& label, const std::string& url) = 0;
    virtual void nouvelle_fenetre(const std::string& label, const std::string& url) = 0;
    // A page's new window, for an owner that gave `fenetre_liee`: the window to build
    // (registered under its label), or none.
    virtual std::optional<DescriptionFenetre> fenetre_liee(const std::string&, const std::string&)
    {
        return std::nullopt;
    }
    virtual void chargement(const std::string& label, Chargement c, const std::string& url) = 0;
    virtual void titre_change(const std::string& label, const std::string& titre) = 0;
    // A main-frame load failed before its page was shown (see EchecChargement). True when
    // the window's owner watches its failures: the engine then shows no error page of its
    // own, the page shown stays until the owner acts.
    virtual bool echec_chargement(const std::string& label, const EchecChargement& e) = 0;
    // A page's call. The backend fills label, origin and frame from what the engine knows.
    virtual void message_ipc(RequeteIpc requete, std::function<void(ReponseIpc)> reponse) = 0;
    virtual void requete_schema(const std::string& schema, const std::string& webview, RequeteHttp requete,
                                RepondeurSchema repondeur) = 0;
    virtual void menu(const std::string& id) = 0;
    virtual void icone_barre(const std::string& id, const EvenementIcone& e) = 0;
    // The user asks to quit (application menu, session end): no exit code.
    virtual void quitter_demande() = 0;
    virtual void documents_ouverts(std::vector<std::string> urls) = 0;
    virtual void reouverture(bool fenetres_visibles) = 0;
    // A quit with an exit code relayed by the backend (scripted runs).
    virtual void quitter_code(int code) = 0;
    // What the builder registered, in order (see Application::journal).
    virtual std::vector<std::string> journal_construction() const = 0;
};

class Moteur {
public:
    virtual ~Moteur() = default;
    virtual std::string nom() const = 0;

    // Runs the event loop on the calling thread (the main thread) until arreter(); calls
    // rappels.pret() once the loop runs.
    virtual void executer(RappelsMoteur& rappels) = 0;
    virtual void arreter() = 0;
    // Queues work for the main thread; callable from any thread, also before executer().
    virtual void poster(std::function<void()> travail) = 0;
    virtual bool sur_fil_principal() const = 0;
    // JavaScript expression of the function through which the page bridge posts its
    // messages (one JSON text each) to this backend.
    virtual std::string expression_envoi() const = 0;

    // The local scheme that serves embedded pages and the custom schemes; registered
    // before executer(). Requests come back through RappelsMoteur::requete_schema.
    virtual std::expected<void, std::string> enregistrer_schema(const std::string& nom) = 0;

    virtual std::expected<void, std::string> creer_fenetre(const DescriptionFenetre& d) = 0;
    virtual std::expected<void, std::string> appliquer(const std::string& label, const OperationFenetre& o) = 0;
    virtual std::expected<EtatFenetre, std::string> etat(const std::string& label) = 0;
    virtual std::expected<void, std::string> evaluer(const std::string& label, const std::string& script) = 0;
    // Delivers the answer of a page's call (the backend resolves the page's promise).
    // Answers are given through the function passed with message_ipc; nothing here.

    virtual std::expected<void, std::string> poser_menu_application(const Menu& menu) = 0;
    virtual std::expected<void, std::string> poser_icone_barre(const IconeBarre& icone) = 0;
    virtual std::expected<void, std::string> retirer_icone_barre(const std::string& id) = 0;
    virtual std::expected<void, std::string> infobulle_icone_barre(const std::string& id, const std::string& texte) = 0;
    // An entry of the application menu or of an icon's menu changed (ticked, enabled, text).
    virtual std::expected<void, std::string> element_change(const ElementMenu& element) = 0;
    // The menu of an icon was rebuilt (entries added or removed in a submenu).
    virtual std::expected<void, std::string> menu_icone_change(const std::string& id, const Menu& menu) = 0;

    // Shows a dialog without blocking; fin is called once on the main thread.
    virtual void dialogue(const DemandeDialogue& d, std::function<void(ReponseDialogue)> fin) = 0;

    virtual std::expected<void, std::string> notifier(const Notification& n) = 0;
    // The displays, primary first when the system names one; backends without displays
    // answer an error.
    virtual std::expected<std::vector<Ecran>, std::string> ecrans() { return std::unexpected("écrans inconnus"); }
    // Opens an address or a file with the system's default handler.
    virtual std::expected<void, std::string> ouvrir_dehors(const std::string& cible) = 0;
    // Shows a file selected in the file manager; does not wait for the file manager.
    virtual std::expected<void, std::string> reveler(const std::string& chemin) = 0;
};

} // namespace zizuze::cadre
