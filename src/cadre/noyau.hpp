// Inside of the application handle; seen by application.cpp and fenetre.cpp only.
#pragma once

#include <atomic>
#include <map>
#include <mutex>
#include <typeindex>

#include "cadre/application.hpp"
#include "cadre/moteur.hpp"

namespace zizuze::cadre::detail {

struct InfoFenetre {
    OptionsFenetre options;
    std::vector<std::function<void(EvenementFenetre&)>> gestionnaires;
    std::function<void(const EchecChargement&)> echec_chargement;
};

struct Noyau final : RappelsMoteur, std::enable_shared_from_this<Noyau> {
    explicit Noyau(std::unique_ptr<Moteur> m) : moteur(std::move(m)) {}

    std::unique_ptr<Moteur> moteur;
    Contexte contexte;
    Runtime runtime;

    mutable std::mutex m;
    std::map<std::type_index, std::shared_ptr<void>> etats;
    std::vector<std::string> journal;
    std::optional<std::string> erreur_construction;

    std::vector<std::unique_ptr<Plugin>> plugins;
    std::vector<std::function<void(Application&, const EvenementFenetre&)>> ecouteurs;
    std::vector<std::pair<std::string, GestionnaireSchema>> schemas;
    std::function<std::expected<void, std::string>(Application&)> preparation;
    std::function<bool(Appel&&)> ipc;
    std::function<void(Application&, EvenementExecution&)> execution;

    std::map<std::string, std::shared_ptr<InfoFenetre>, std::less<>> fenetres;
    std::optional<Menu> menu_app;
    std::vector<std::function<void(Application&, const std::string&)>> ecouteurs_menu;
    std::map<std::string, IconeBarre, std::less<>> icones;

    std::atomic<int> boucle{0}; // 0 before the loop, 1 running, 2 ended
    std::optional<int> code_sortie;
    std::atomic<bool> sortie_decidee{false}; // set before the quit destroys the windows
    bool redemarrage = false;

    Application appli() { return Application(shared_from_this()); }
    std::shared_ptr<InfoFenetre> info(std::string_view label) const;
    void demande_quitter(std::optional<int> code);
    void evenement_fenetre(EvenementFenetre& e);

    // RappelsMoteur
    void pret() override;
    bool fermeture_demandee(const std::string& label) override;
    void fenetre_detruite(const std::string& label) override;
    void focus_change(const std::string& label, bool focus) override;
    void geometrie_change(const std::string& label, bool deplacee, bool redimensionnee) override;
    bool navigation(const std::string& label, const std::string& url) override;
    void nouvelle_fenetre(const std::string& label, const std::string& url) override;
    std::optional<DescriptionFenetre> fenetre_liee(const std::string& label, const std::string& url) override;
    void chargement(const std::string& label, Chargement c, const std::string& url) override;
    void titre_change(const std::string& label, const std::string& titre) override;
    bool echec_chargement(const std::string& label, const EchecChargement& e) override;
    void message_ipc(RequeteIpc requete, std::function<void(ReponseIpc)> reponse) override;
    void requete_schema(const std::string& schema, const std::string& webview, RequeteHttp requete,
                        RepondeurSchema repondeur) override;
    void menu(const std::string& id) override;
    void icone_barre(const std::string& id, const EvenementIcone& e) override;
    void quitter_demande() override;
    void documents_ouverts(std::vector<std::string> urls) override;
    void reouverture(bool fenetres_visibles) override;
    void quitter_code(int code) override { demande_quitter(code); }
    std::vector<std::string> journal_construction() const override;
};

} // namespace zizuze::cadre::detail
