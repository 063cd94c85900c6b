// The windows of any described kind (documents/sortes/descriptions.hpp): opened on the site
// or offline, opened later on the main loop for a command that answers first, found by the
// file they show, opened for a file with its binding, reopened at start, and closed.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cadre/aiguillage.hpp"
#include "cadre/application.hpp"
#include "cadre/ipc.hpp"
#include "documents/reouverture.hpp"
#include "documents/sortes.hpp"
#include "documents/sortes/descriptions.hpp"

namespace zizuze::documents {

// Opens (or brings forward) the window prefix + id on the kind's page followed by `requete`,
// or on its offline view; a new window gets its kind's close handling.
std::expected<void, std::string> ouvrir_fenetre_de_sorte(const cadre::Application& appli, const DescriptionSorte& sorte,
                                                         const std::string& id, std::string_view titre,
                                                         const std::string& requete, bool hors_ligne = false);

// The same from the main loop's queue, once the calling command has answered; a failure is
// logged and `si_echec` runs. Nothing runs once the loop has ended.
void ouvrir_fenetre_plus_tard(const cadre::Application& appli, const DescriptionSorte& sorte, std::string id,
                              std::string titre, std::string requete, std::function<void()> si_echec = {});

// The window's id: the label without the kind's prefix, or the kind's refusal.
std::expected<std::string, std::string> id_de_fenetre(const DescriptionSorte& sorte, std::string_view label);

// The file bound to a window of the kind.
std::expected<std::filesystem::path, std::string> fichier_de_fenetre(const cadre::Application& appli,
                                                                     const DescriptionSorte& sorte,
                                                                     std::string_view label);
void lier_fichier(const cadre::Application& appli, const DescriptionSorte& sorte, const std::string& id,
                  const std::filesystem::path& chemin);
void delier_fichier(const cadre::Application& appli, const DescriptionSorte& sorte, const std::string& id);
// The id of a window of the kind still open on this file (the same file by any path).
std::optional<std::string> fenetre_du_fichier(const cadre::Application& appli, const DescriptionSorte& sorte,
                                              const std::filesystem::path& chemin);

// "&tmp=pj" for a file in a guarded folder, "&tmp=ls" for a file nobody may write, else "".
std::string marque_dossier(const std::filesystem::path& chemin);

// What a kind adds to open one of its files: the check of the file, and, while the site is
// out of reach, another window that may take it (a ".txt" goes to the office editor).
struct OuvertureFichier {
    std::function<std::expected<void, std::string>(const std::filesystem::path&)> verifier;
    std::function<std::optional<std::expected<std::string, std::string>>(
        const cadre::Application&, const std::filesystem::path&, const std::string& suffixe)>
        ailleurs_hors_ligne;
};

// A kind's reading of a file, as a check.
template <auto Lire>
std::expected<void, std::string> lisible(const std::filesystem::path& chemin)
{
    if (auto r = Lire(chemin); !r)
        return std::unexpected(r.error());
    return {};
}

// Checks the file, binds it (a window already showing it is reused), opens its window with
// the folder mark and `suffixe` in the query; answers the label.
std::expected<std::string, std::string> ouvrir_fichier_de_sorte(const cadre::Application& appli,
                                                                const DescriptionSorte& sorte,
                                                                const std::filesystem::path& chemin,
                                                                std::string_view suffixe,
                                                                const OuvertureFichier& ouverture);

// The kind's files among launch arguments; one line on the error stream per file not opened.
std::uint32_t ouvrir_fichiers_de_sorte(const cadre::Application& appli, const DescriptionSorte& sorte,
                                       const OuvrirChemin& ouvrir, const std::vector<std::string>& arguments,
                                       std::string_view dossier);

// The launch opener and the reopening at start of the kind, both through `ouvrir`; the
// reopener by the record's file unless the kind gives its own.
void installer_sorte(const DescriptionSorte& sorte, OuvrirChemin ouvrir, Rouvreur rouvreur = {});

// Command body { id, titre }: the window of the kind for a document of the site ("d=<id>", a
// 24-digit hexadecimal id), opened once the command has answered. Only a calling window that
// `admise` accepts may ask; the others get `refus`.
void ouvrir_fenetre_du_site(cadre::Appel& appel, const DescriptionSorte& sorte, bool (*admise)(std::string_view label),
                            std::string_view refus);

// The file bound to the calling window of the kind, and the bytes its page sent.
struct EnvoiDeFenetre {
    std::filesystem::path chemin;
    std::vector<std::uint8_t> octets;
};
std::expected<EnvoiDeFenetre, std::string> envoi_de_fenetre(cadre::Extraction& x, const DescriptionSorte& sorte);

// Command body: the file of the calling window of the kind, read by `lire`, handed to its
// page as the name's length (32 bits, little end), the name and the bytes.
void donner_fichier_de_fenetre(
    cadre::Appel& appel, const DescriptionSorte& sorte,
    std::expected<std::vector<std::uint8_t>, std::string> (*lire)(const std::filesystem::path& chemin));

// Command body: the calling window of the kind closes (its slideshows with it).
void fermer_fenetre_appelante(cadre::Appel& appel, const DescriptionSorte& sorte);

} // namespace zizuze::documents
