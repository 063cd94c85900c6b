// One call from a page: what the page sent, who sent it (told by the engine, never by the
// page), and the one-shot channel that answers it.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "cadre/application.hpp"
#include "coquille/ipc.hpp"

namespace zizuze::cadre {

// Where the calling page comes from, as the engine knows it.
struct OriginePage {
    bool propre = false; // one of the application's embedded pages
    std::string url;     // the page's address (empty for unknown)
};

struct RequeteIpc {
    std::string commande;
    std::string fenetre;          // label of the calling window (engine)
    std::string webview;          // label of the calling webview (engine)
    OriginePage origine;          // engine
    bool cadre_principal = true;  // false for a call from a sub-frame (refused)
    coquille::CorpsIpc corps = nlohmann::json::object();
    coquille::EntetesIpc entetes;
};

struct ReponseIpc {
    enum class Sorte { valeur, texte_json, octets, erreur };
    Sorte sorte = Sorte::valeur;
    nlohmann::json valeur;            // sorte valeur
    std::string texte_json;           // sorte texte_json: JSON already written (key order kept)
    std::vector<std::uint8_t> octets; // sorte octets
    std::string erreur;               // sorte erreur

    static ReponseIpc json(nlohmann::json v);
    static ReponseIpc json_ecrit(std::string texte);
    static ReponseIpc brut(std::vector<std::uint8_t> o);
    static ReponseIpc echec(std::string texte);
};

// Answers a call exactly once. A channel dropped without an answer rejects the call, so a
// page never waits forever on a handler that lost it.
class Repondeur {
public:
    Repondeur() = default;
    explicit Repondeur(std::function<void(ReponseIpc)> envoi);
    Repondeur(Repondeur&&) noexcept = default;
    Repondeur& operator=(Repondeur&&) noexcept;
    Repondeur(const Repondeur&) = delete;
    Repondeur& operator=(const Repondeur&) = delete;
    ~Repondeur();

    void repondre(ReponseIpc r);
    void valeur(nlohmann::json v) { repondre(ReponseIpc::json(std::move(v))); }
    void octets(std::vector<std::uint8_t> o) { repondre(ReponseIpc::brut(std::move(o))); }
    void erreur(std::string t) { repondre(ReponseIpc::echec(std::move(t))); }
    bool repondu() const { return !envoi_; }

private:
    std::function<void(ReponseIpc)> envoi_;
};

// The call as the dispatcher receives it.
struct Appel {
    Application appli;
    RequeteIpc requete;
    Repondeur reponse;
    std::vector<nlohmann::json> portees; // scopes of the access entries in force
};

} // namespace zizuze::cadre
