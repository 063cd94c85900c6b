// Documents reopened at start after an update restart: "documents-ouverts.json" read once
// by the set-up hook, then each record reopened by the opener of its kind, with
// "&reprise=1&pos=..." and its window place. The file goes once the windows it names exist,
// or is rewritten by a quit that cuts the start short: a start cut at any instant loses
// nothing for the next one.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "cadre/application.hpp"
#include "documents/sortes.hpp"

namespace zizuze::documents {

// Opens the window of one record; the suffix ("&reprise=1...") goes at the end of the
// page's query. Answers the new window's label, or the cause of the failure.
using Rouvreur = std::function<std::expected<std::string, std::string>(
    const cadre::Application& appli, const nlohmann::json& fiche, const std::string& suffixe)>;

// A window module installs the opener of its kind, by the kind's identifier (an empty one
// removes it); without one, the kind's row's own (DescriptionSorte::rouvrir) serves.
void installer_rouvreur(std::string_view sorte, Rouvreur rouvreur);

// The opener of kinds whose record holds the file's "chemin"; `sans_chemin` answers the others.
using OuvrirChemin = std::function<std::expected<std::string, std::string>(
    const cadre::Application& appli, const std::filesystem::path& chemin, const std::string& suffixe)>;
Rouvreur rouvreur_par_chemin(OuvrirChemin ouvrir, std::string sans_chemin);

// The accepted snapshot, or none (missing, unreadable, malformed, another version, too
// old). A refused file is removed; an accepted one stays until its windows exist.
// `maintenant` in ms since the epoch.
std::optional<nlohmann::json> lire_documents_ouverts(const std::vector<std::string>& arguments,
                                                     std::uint64_t maintenant);

// Accepts the parsed text: version 1, "ecrit" at most 600 s old (86400 s with
// "--rouvrir-documents"; as long as a draft lives when "sortie" is true: the list a quit by
// signal or session end wrote); a time in the future is fresh.
bool documents_ouverts_acceptes(const nlohmann::json& fichier, std::uint64_t maintenant, bool rouvrir);

// Whether the main window starts visible with this accepted snapshot.
bool messagerie_visible(const nlohmann::json& fichier);

// Body of the reopening thread: one record after the other; then, for the list `lancer`
// recorded, the file goes (unless a quit took it over).
void rouvrir_documents_au_demarrage(const cadre::Application& appli, const nlohmann::json& fichier);

// For a quit that writes the list itself (or a new list written meanwhile): the reopening
// stops, and the list of this start is no longer removed. Answers the records the next start
// must still reopen: those whose window was not opened yet, and the text and office windows
// opened whose page has not said yet that it holds nothing unsaved (not loaded, a question
// pending: their draft waits). `sur_disque`:
// the list was still on disk.
struct RestesAReouvrir {
    nlohmann::json documents;
    bool sur_disque = false;
};
RestesAReouvrir reprendre_liste_a_rouvrir(const cadre::Application& appli);
// The first half alone, at once: no further window opens and the file is never removed.
void arreter_reouverture();
// At the end of the event loop: the reopening stops as above and its thread is joined, so
// that it never runs on into the process's exit.
void finir_reouverture();

// The set-up hook's step: the snapshot read before the main window is built; answers
// whether the main window must start hidden, and starts the reopening thread at the end.
struct DocumentsARouvrir {
    std::optional<nlohmann::json> fichier;
    bool principale_cachee() const;
    void lancer(const cadre::Application& appli) const;
};
DocumentsARouvrir preparer_documents_a_rouvrir(const std::vector<std::string>& arguments);

} // namespace zizuze::documents
