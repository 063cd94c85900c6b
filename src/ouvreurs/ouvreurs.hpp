// Files handed to the program (first launch, second launch, the system): the routing table
// of document kinds, whose openers the window modules install, and the "--groupe=" request.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cadre/application.hpp"

namespace zizuze::ouvreurs {

using Arguments = std::vector<std::string>;

enum class GroupeFichiers { pdf, word, excel, powerpoint, images, videos, texte, musique, prise_en_main, archives, jeux };

// The path an argument names: itself when absolute or when the working folder is unknown
// (empty), else joined to the working folder.
std::string chemin_argument(std::string_view argument, std::string_view dossier);
// Lower-cased (ASCII) text after the last "." of the file name; none without one.
std::optional<std::string> extension_de(std::string_view chemin);

using Trouveur = std::function<std::vector<std::string>(const Arguments&, std::string_view)>;
using Ouvreur = std::function<std::uint32_t(const cadre::Application&, const Arguments&, std::string_view)>;

// One kind of document: its finder and its opener (the opener is owned by the module of
// its windows and installed by it; without one, nothing of that kind opens).
struct SorteDocument {
    const char* nom;
    Trouveur trouver;
    Ouvreur ouvrir;
};

enum Sorte : std::size_t { office = 0, pdf, image, video, texte, musique, archive, NOMBRE_SORTES };

// The routing table, in the order openers are called and finders counted.
std::vector<SorteDocument>& sortes_documents();
// Every kind's opener and finder are required (cadre/interfaces.hpp); the kinds told by their
// extension come with their finder.
// Lets a window module install its opener.
void installer_ouvreur(Sorte sorte, Ouvreur o);
// Lets a kind whose files are not told by their extension alone install its finder (the
// archive requests are the archive windows' to read).
void installer_trouveur(Sorte sorte, Trouveur t);

std::vector<std::string> trouver(Sorte sorte, const Arguments& arguments, std::string_view dossier);
// A file its opener refused, with the opener's cause ("taille refusée : … octets", …).
struct RefusOuverture {
    std::string chemin;
    std::string cause;
};
// Kept for the thread that opens and then reports, so that the report gives true causes.
void noter_refus(std::string chemin, std::string cause);
std::vector<RefusOuverture> prendre_refus();

// Opens each file of that kind among the arguments; a failure is logged as
// "<ignore> (<path>) : <cause>" and noted. The count opened.
std::uint32_t ouvrir_chacun(Sorte sorte, const Arguments& arguments, std::string_view dossier,
                            const std::function<std::expected<std::string, std::string>(const std::string&)>& ouvrir,
                            std::string_view ignore);
std::uint32_t ouvrir(Sorte sorte, const cadre::Application& appli, const Arguments& arguments, std::string_view dossier);
// Whether the windows of that kind are there to open its files.
bool ouvreur_installe(Sorte sorte);

// The music finder.
std::vector<std::string> chemins_des_arguments(const Arguments& arguments, std::string_view dossier);

std::optional<GroupeFichiers> groupe_des_arguments(const Arguments& arguments);
// Filter label and extensions of a file kind, for the language.
std::pair<std::string, std::vector<std::string>> filtre_groupe(GroupeFichiers groupe, std::string_view langue);

// When the request handled on this thread was made: the start of the launch that made it (a
// hand-over notes it on the thread that handles it, the set-up for the program's own
// arguments); now when none was noted. None forgets what was noted.
std::chrono::steady_clock::time_point arrivee_demande();
void noter_arrivee(std::optional<std::chrono::steady_clock::time_point> arrivee);

} // namespace zizuze::ouvreurs
