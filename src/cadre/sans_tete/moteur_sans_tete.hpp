// The headless backend. Windows are records; scripts evaluated in a page are kept, not run;
// dialogs are answered by a scripted function (cancel by default). Tests drive it from
// their own thread: page calls, close requests, focus, menu and icon clicks, scheme requests.
//
// Environment of a scripted run (brenza-desktop started by a test):
//   ZIZUZE_SANS_TETE_SCENARIO  lines run once the loop is ready: "dossier-choisi <path>" (every
//                              dialog chooses it), "navigateur <program>" (run with each address
//                              opened outside), then in order, one at a time:
//                              "appeler <window> <command> <JSON> [-> <name>]" ("<prefix>*" names
//                              the first window whose label has that prefix; "-> t" keeps the
//                              answer's value as t, and "$t.id" in a later line stands for its
//                              member), "entetes", "jusqu-a", "toutes <ms> <window> <command>
//                              <JSON>" (that call again every <ms> in the background until the
//                              end, its answers unwritten: a page's heartbeat) and "quitter
//                              <code>" (once every call before it has answered)
//   ZIZUZE_SANS_TETE_REPONSES  file that receives each call's answer as one JSON line (raw bytes
//                              as {"octets": base64})
//   ZIZUZE_SANS_TETE_SCRIPTS   file that receives each script evaluated in a page, as it comes:
//                              one JSON line {"fenetre", "script"}
//   ZIZUZE_SANS_TETE_JOURNAL   file that receives, at the end, the builder's registrations,
//                              the windows created and "sortie".
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <thread>

#include "cadre/contexte.hpp"
#include "cadre/moteur.hpp"

namespace zizuze::cadre {

class MoteurSansTete final : public Moteur {
public:
    struct FenetreEnregistree {
        DescriptionFenetre description;
        EtatFenetre etat;
        std::optional<Theme> theme;
        bool protegee = false;
        bool toujours_devant = false;
        bool ignore_curseur = false;
        std::optional<std::int64_t> badge;
        int attentions = 0;
        std::vector<std::string> scripts; // evaluated scripts, in order
        std::vector<std::vector<std::string>> glisses; // files dragged out, per drag
    };

    // The embedded pages by path ("/hors-ligne/index.html"), as the program links them.
    using Pages = std::function<std::optional<PageEmbarquee>(std::string_view chemin)>;

    MoteurSansTete();
    // Serves the application's own scheme from this table, as the desktop backend does.
    explicit MoteurSansTete(Pages pages);
    ~MoteurSansTete() override;

    // Moteur
    std::string nom() const override { return "sans-tete"; }
    void executer(RappelsMoteur& rappels) override;
    void arreter() override;
    void poster(std::function<void()> travail) override;
    bool sur_fil_principal() const override;
    std::string expression_envoi() const override { return "function(m){}"; }
    std::expected<void, std::string> enregistrer_schema(const std::string& nom) override;
    std::expected<void, std::string> creer_fenetre(const DescriptionFenetre& d) override;
    std::expected<void, std::string> appliquer(const std::string& label, const OperationFenetre& o) override;
    std::expected<EtatFenetre, std::string> etat(const std::string& label) override;
    std::expected<void, std::string> evaluer(const std::string& label, const std::string& script) override;
    std::expected<void, std::string> poser_menu_application(const Menu& menu) override;
    std::expected<void, std::string> poser_icone_barre(const IconeBarre& icone) override;
    std::expected<void, std::string> retirer_icone_barre(const std::string& id) override;
    std::expected<void, std::string> infobulle_icone_barre(const std::string& id, const std::string& texte) override;
    std::expected<void, std::string> element_change(const ElementMenu& element) override;
    std::expected<void, std::string> menu_icone_change(const std::string& id, const Menu& menu) override;
    void dialogue(const DemandeDialogue& d, std::function<void(ReponseDialogue)> fin) override;
    std::expected<void, std::string> notifier(const Notification& n) override;
    std::expected<void, std::string> ouvrir_dehors(const std::string& cible) override;
    std::expected<void, std::string> reveler(const std::string& chemin) override;

    // ---- driving it (any thread; what touches the application runs on the loop) ----
    // Waits until the loop runs (the set-up hook has returned).
    void attendre_pret();
    // A call from the page of a window; the engine's part (label, origin, frame) is given.
    std::future<ReponseIpc> invoquer(RequeteIpc requete);
    std::future<bool> demander_fermeture(const std::string& label);
    void donner_focus(const std::string& label, bool focus);
    void cliquer_menu(const std::string& id);
    void cliquer_icone(const std::string& id, EvenementIcone e);
    std::future<bool> naviguer(const std::string& label, const std::string& url);
    void page_chargee(const std::string& label, Chargement c, const std::string& url);
    void titre_page(const std::string& label, const std::string& titre);
    // A main-frame load of the window failed before its page was shown.
    void echec_chargement(const std::string& label, EchecChargement e);
    void quitter_utilisateur();
    std::future<coquille::ReponseLocale> requete_schema(const std::string& schema, const std::string& webview,
                                                        RequeteHttp requete);
    // Runs f on the loop and waits.
    void sur_boucle(std::function<void()> f);

    void repondre_dialogues(std::function<ReponseDialogue(const DemandeDialogue&)> f);

    // ---- what it recorded ----
    std::optional<FenetreEnregistree> fenetre(const std::string& label) const;
    std::vector<std::string> labels() const;
    std::vector<std::string> schemas() const;
    std::optional<Menu> menu_application() const;
    std::optional<IconeBarre> icone(const std::string& id) const;
    std::vector<DemandeDialogue> dialogues() const;
    std::vector<Notification> notifications() const;
    std::vector<std::string> ouvertures() const;
    std::vector<std::string> revelations() const;

private:
    void journaliser(const std::string& ligne);
    // A line of a scripted run that waits for the ones before it.
    struct Etape {
        enum class Sorte { appel, entetes, quitter, fond } sorte = Sorte::appel;
        std::string texte;   // the call ("<window> <command> <JSON>") or the headers
        std::string attendu; // "jusqu-a": the text the answer must hold
        std::string nom;     // "-> <name>": the answer's value is kept under it
        int code = 0;        // "quitter"; "toutes": the period in milliseconds
    };
    void derouler(const std::vector<Etape>& etapes);
    // One scripted call as its page would make it; none when the loop ended meanwhile.
    std::optional<nlohmann::json> appeler_une(const std::string& fenetre, const std::string& commande,
                                              nlohmann::json corps, const coquille::EntetesIpc& entetes);

    mutable std::mutex m_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> file_;
    bool arret_ = false;
    bool pret_ = false;
    std::thread::id principal_;
    RappelsMoteur* rappels_ = nullptr;
    Pages pages_;

    std::vector<std::string> schemas_;
    std::map<std::string, FenetreEnregistree, std::less<>> fenetres_;
    std::optional<Menu> menu_;
    std::map<std::string, IconeBarre, std::less<>> icones_;
    std::vector<DemandeDialogue> dialogues_;
    std::function<ReponseDialogue(const DemandeDialogue&)> reponses_dialogue_;
    std::vector<Notification> notifications_;
    std::vector<std::string> ouvertures_;
    std::vector<std::string> revelations_;
    std::string navigateur_; // program run with each address opened outside (scripted runs)
    std::vector<std::string> journal_;
    std::thread scenario_;
    std::vector<std::thread> fonds_; // the "toutes" calls (scenario thread only, joined after it)
};

} // namespace zizuze::cadre
