// The application handle and its builder. The handle is cheap to copy and may be used from
// any thread: managed states by type, windows by label, page events, menus and status-bar
// icons, dialogs, the asynchronous runtime, quitting with an exit code.
#pragma once

#include <expected>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeindex>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "cadre/contexte.hpp"
#include "cadre/dialogues.hpp"
#include "cadre/fenetre.hpp"
#include "cadre/menu.hpp"
#include "cadre/plugin.hpp"
#include "cadre/runtime.hpp"

namespace zizuze::cadre {

class Moteur;
struct RequeteIpc;
struct ReponseIpc;
struct Appel;
struct Notification;
struct ContexteSchema;
struct RequeteHttp;
class RepondeurSchema;
using GestionnaireSchema = std::function<void(ContexteSchema, RequeteHttp, RepondeurSchema)>;

// Embedded pages are served at "<SCHEMA_LOCAL>://<HOTE_LOCAL>/<path>".
inline constexpr std::string_view SCHEMA_LOCAL = "zizuze-appli";
inline constexpr std::string_view HOTE_LOCAL = "localhost";

struct EvenementExecution {
    enum class Sorte { pret, quitter_demande, sortie, documents_ouverts, reouverture };
    Sorte sorte = Sorte::pret;
    std::optional<int> code;        // quitter_demande: absent when the user asked
    std::vector<std::string> urls;  // documents_ouverts
    bool fenetres_visibles = false; // reouverture

    void empecher() { empeche_ = true; }
    bool empeche() const { return empeche_; }

private:
    bool empeche_ = false;
};

namespace detail {
struct Noyau;
std::string nom_type(const std::type_info& t);
}

class Application {
public:
    explicit Application(std::shared_ptr<detail::Noyau> n) : n_(std::move(n)) {}

    // Managed states, reached by type.
    template <class T>
    std::shared_ptr<T> etat() const
    {
        return std::static_pointer_cast<T>(etat_par_type(typeid(T)));
    }
    // Late registration (owners that load their file first). False when already managed.
    template <class T, class... A>
    bool gerer(A&&... args) const
    {
        return enregistrer_etat(typeid(T), std::make_shared<T>(std::forward<A>(args)...));
    }

    std::expected<Fenetre, std::string> creer_fenetre(OptionsFenetre options) const;
    std::optional<Fenetre> fenetre(std::string_view label) const;
    std::vector<std::string> fenetres() const;

    // "zizuze:<nom>" in every window.
    void emettre(const std::string& nom, const nlohmann::json& detail) const;

    // Application menu (none until set or until the default one is asked for).
    std::optional<Menu> menu() const;
    std::expected<void, std::string> poser_menu(Menu menu) const;
    void sur_menu(std::function<void(Application&, const std::string& id)> ecouteur) const;
    std::expected<void, std::string> creer_icone_barre(IconeBarre icone) const;
    bool icone_barre_existe(const std::string& id) const;
    std::expected<void, std::string> infobulle_icone_barre(const std::string& id, const std::string& texte) const;
    std::expected<void, std::string> retirer_icone_barre(const std::string& id) const;
    // Changes the entry with this id wherever it is (application menu, icon menus).
    std::expected<void, std::string> regler_element(const std::string& id,
                                                     const std::function<void(ElementMenu&)>& changement) const;
    // Replaces the entries of a submenu (by id) of an icon's menu.
    std::expected<void, std::string> remplacer_sous_menu(const std::string& icone, const std::string& sous_menu,
                                                         std::vector<ElementMenu> entrees) const;

    void dialogue(DemandeDialogue d, std::function<void(ReponseDialogue)> fin) const;
    // Waits for the answer; refused on the main thread, which would never see it.
    std::expected<ReponseDialogue, std::string> dialogue_bloquant(DemandeDialogue d) const;

    std::expected<void, std::string> notifier(const Notification& n) const;
    std::expected<std::vector<Ecran>, std::string> ecrans() const;
    std::expected<void, std::string> ouvrir_dehors(const std::string& cible) const;
    // Selects a file (absolute path) in the file manager.
    std::expected<void, std::string> reveler(const std::string& chemin) const;

    void sur_fil_principal(std::function<void()> travail) const;
    bool est_fil_principal() const;
    // Runs f on the main thread and waits for it (at once when already there).
    std::expected<void, std::string> executer_principal(std::function<void()> f) const;

    Runtime& runtime() const;
    const Contexte& contexte() const;

    // Ends the event loop with this exit code (the run handler sees the request first).
    void quitter(int code) const;
    // The user's quit: no code; the run handler may refuse it.
    void demander_quitter() const;
    // True once a quit is decided: the windows destroyed from then on go with the program,
    // not by a user's close.
    bool sortie_decidee() const;
    // Quits, then starts the program again with the same arguments.
    void redemarrer() const;

    template <class P>
    P* plugin() const
    {
        for (auto* p : plugins())
            if (auto* q = dynamic_cast<P*>(p))
                return q;
        return nullptr;
    }
    std::vector<Plugin*> plugins() const;

    // What the builder registered, in order ("etat <type>", "plugin <name>", "schema <name>"...).
    std::vector<std::string> journal() const;

    // A page's call, as the backend hands it over: sub-frame refusal, access check, then
    // plug-in commands or the IPC handler; names it does not know get the not-found error.
    void recevoir_ipc(RequeteIpc requete, std::function<void(ReponseIpc)> reponse) const;

    // Runs the loop until the application quits; answers the exit code asked for.
    int executer(std::function<void(Application&, EvenementExecution&)> gestionnaire);

    static std::string url_page_propre(std::string_view chemin);

    const std::shared_ptr<detail::Noyau>& noyau() const { return n_; }

private:
    friend class Constructeur;
    std::shared_ptr<void> etat_par_type(const std::type_info& t) const;
    bool enregistrer_etat(const std::type_info& t, std::shared_ptr<void> valeur) const;
    std::shared_ptr<detail::Noyau> n_;
};

class Constructeur {
public:
    explicit Constructeur(std::unique_ptr<Moteur> moteur);
    ~Constructeur();
    Constructeur(Constructeur&&) noexcept;

    Constructeur& plugin(std::unique_ptr<Plugin> p);
    // Registers a managed state; a type registered twice makes construire() fail.
    template <class T, class... A>
    Constructeur& gerer(A&&... args)
    {
        return gerer_type(typeid(T), std::make_shared<T>(std::forward<A>(args)...));
    }
    Constructeur& ecouteur_fenetre(std::function<void(Application&, const EvenementFenetre&)> ecouteur);
    Constructeur& schema_asynchrone(std::string nom, GestionnaireSchema gestionnaire);
    Constructeur& preparation(std::function<std::expected<void, std::string>(Application&)> crochet);
    Constructeur& gestionnaire_ipc(std::function<bool(Appel&&)> gestionnaire);

    // Builds the application: local and custom schemes registered, plug-ins initialised in
    // order. An error names what failed.
    std::expected<Application, std::string> construire(Contexte contexte);

private:
    Constructeur& gerer_type(const std::type_info& t, std::shared_ptr<void> valeur);
    std::shared_ptr<detail::Noyau> n_;
};

} // namespace zizuze::cadre
