#include "ouvreurs/ouvreurs.hpp"

#include <algorithm>
#include <array>
#include <mutex>
#include <utility>

#include <fmt/format.h>

#include "cadre/interfaces.hpp"
#include "coquille/texte.hpp"
#include "plateforme/ascii.hpp"

namespace zizuze::ouvreurs {

namespace {

constexpr std::array EXT_OFFICE{"docx", "xlsx", "pptx", "csv"};
constexpr std::array EXT_PDF{"pdf"};
constexpr std::array EXT_IMAGE{"jpg", "jpeg", "png", "webp", "heic", "heif", "gif", "bmp", "tif", "tiff"};
constexpr std::array EXT_VIDEO{"mp4", "mov", "m4v", "webm", "mkv", "avi", "wmv", "asf", "flv", "f4v", "ts", "m2ts",
                               "mts", "mpg", "mpeg", "vob", "3gp", "3g2", "ogv", "divx", "rm", "rmvb", "mxf"};
constexpr std::array EXT_TEXTE{"txt", "md", "markdown", "log", "json"};
constexpr std::array EXT_MUSIQUE{"mp3", "flac", "ogg", "opus", "m4a", "aac", "wav", "m4b", "aiff", "aif", "wma"};

template <std::size_t N>
bool parmi(const std::array<const char*, N>& liste, std::string_view e)
{
    for (const char* x : liste)
        if (e == x)
            return true;
    return false;
}

bool option(std::string_view a)
{
    return !a.empty() && a.front() == '-';
}

template <class Test>
std::vector<std::string> par_extension(const Arguments& arguments, std::string_view dossier, Test test)
{
    std::vector<std::string> r;
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        if (option(arguments[i]))
            continue;
        std::string chemin = chemin_argument(arguments[i], dossier);
        if (auto e = extension_de(chemin); e && test(chemin, *e))
            r.push_back(std::move(chemin));
    }
    return r;
}

template <std::size_t N>
std::function<std::vector<std::string>(const Arguments&, std::string_view)> finder(const std::array<const char*, N>& l)
{
    return [&l](const Arguments& a, std::string_view d) {
        return par_extension(a, d, [&l](const std::string&, const std::string& e) { return parmi(l, e); });
    };
}

// Never destroyed, as every hook table.
std::mutex& verrou_sortes()
{
    static auto* const m = new std::mutex;
    return *m;
}

const cadre::InterfaceAttendue attendue{"ouvreurs::Sortes"};

// Under the lock: every kind's opener and finder are required.
void noter_remise(const std::vector<SorteDocument>& sortes)
{
    std::vector<std::string> noms;
    for (const auto& s : sortes) {
        noms.push_back(std::string(s.nom) + ".ouvrir");
        noms.push_back(std::string(s.nom) + ".trouver");
    }
    std::vector<cadre::MembreRequis> requis;
    for (std::size_t i = 0; i < sortes.size(); ++i) {
        requis.push_back({noms[2 * i].c_str(), static_cast<bool>(sortes[i].ouvrir)});
        requis.push_back({noms[2 * i + 1].c_str(), static_cast<bool>(sortes[i].trouver)});
    }
    cadre::interface_remise("ouvreurs::Sortes", requis);
}

// A copy taken under the lock: finders and openers may be installed while others run.
SorteDocument rangee(Sorte sorte)
{
    std::lock_guard g(verrou_sortes());
    return sortes_documents()[sorte];
}

} // namespace

std::string chemin_argument(std::string_view argument, std::string_view dossier)
{
    // Without a working folder (it could not be read) a relative argument stays relative.
    if (argument.starts_with('/') || dossier.empty())
        return std::string(argument);
    std::string r(dossier);
    if (!r.ends_with('/'))
        r += '/';
    r += argument;
    return r;
}

std::optional<std::string> extension_de(std::string_view chemin)
{
    auto barre = chemin.rfind('/');
    std::string_view nom = barre == std::string_view::npos ? chemin : chemin.substr(barre + 1);
    auto point = nom.rfind('.');
    if (point == std::string_view::npos || point == 0)
        return std::nullopt;
    std::string e(nom.substr(point + 1));
    if (!coquille::utf8_valide(e))
        return std::nullopt;
    return plateforme::minuscules_ascii(e);
}

std::vector<SorteDocument>& sortes_documents()
{
    // Never destroyed, as every hook table.
    static auto* const sortes = new std::vector<SorteDocument>{
        {"office", finder(EXT_OFFICE), {}},
        {"pdf", finder(EXT_PDF), {}},
        {"image", finder(EXT_IMAGE), {}},
        {"video", finder(EXT_VIDEO), {}},
        {"texte", finder(EXT_TEXTE), {}},
        {"musique", chemins_des_arguments, {}},
        {"archive", {}, {}},
    };
    return *sortes;
}

void installer_ouvreur(Sorte sorte, Ouvreur o)
{
    std::lock_guard g(verrou_sortes());
    sortes_documents()[sorte].ouvrir = std::move(o);
    noter_remise(sortes_documents());
}

void installer_trouveur(Sorte sorte, Trouveur t)
{
    std::lock_guard g(verrou_sortes());
    sortes_documents()[sorte].trouver = std::move(t);
    noter_remise(sortes_documents());
}

// The paths of an archive request ("--archives-compresser notes.txt") open in archive
// windows only.
Arguments sans_demandes_archives(const Arguments& arguments, std::string_view dossier)
{
    auto trouveur = rangee(archive).trouver;
    auto reconnus = trouveur ? trouveur(arguments, dossier) : std::vector<std::string>{};
    if (reconnus.empty())
        return arguments;
    Arguments r;
    for (std::size_t i = 0; i < arguments.size(); ++i)
        if (i == 0 || std::find(reconnus.begin(), reconnus.end(), chemin_argument(arguments[i], dossier)) == reconnus.end())
            r.push_back(arguments[i]);
    return r;
}

namespace {

std::vector<RefusOuverture>& refus_du_fil()
{
    thread_local std::vector<RefusOuverture> r;
    return r;
}

} // namespace

void noter_refus(std::string chemin, std::string cause)
{
    refus_du_fil().push_back({std::move(chemin), std::move(cause)});
}

std::vector<RefusOuverture> prendre_refus()
{
    return std::exchange(refus_du_fil(), {});
}

std::vector<std::string> trouver(Sorte sorte, const Arguments& arguments, std::string_view dossier)
{
    auto trouveur = rangee(sorte).trouver;
    if (!trouveur)
        return {};
    if (sorte != archive)
        return trouveur(sans_demandes_archives(arguments, dossier), dossier);
    return trouveur(arguments, dossier);
}

std::uint32_t ouvrir_chacun(Sorte sorte, const Arguments& arguments, std::string_view dossier,
                            const std::function<std::expected<std::string, std::string>(const std::string&)>& ouvrir,
                            std::string_view ignore)
{
    std::uint32_t n = 0;
    for (const auto& chemin : trouver(sorte, arguments, dossier)) {
        if (auto r = ouvrir(chemin); r) {
            ++n;
        } else {
            fmt::print(stderr, "{} ({}) : {}\n", ignore, chemin, r.error());
            noter_refus(chemin, r.error());
        }
    }
    return n;
}

std::uint32_t ouvrir(Sorte sorte, const cadre::Application& appli, const Arguments& arguments, std::string_view dossier)
{
    Ouvreur o = rangee(sorte).ouvrir;
    if (!o)
        return 0;
    return sorte == archive ? o(appli, arguments, dossier) : o(appli, sans_demandes_archives(arguments, dossier), dossier);
}

bool ouvreur_installe(Sorte sorte)
{
    std::lock_guard g(verrou_sortes());
    return static_cast<bool>(sortes_documents()[sorte].ouvrir);
}

std::vector<std::string> chemins_des_arguments(const Arguments& arguments, std::string_view dossier)
{
    return par_extension(arguments, dossier,
                         [](const std::string&, const std::string& e) { return parmi(EXT_MUSIQUE, e); });
}

std::optional<GroupeFichiers> groupe_des_arguments(const Arguments& arguments)
{
    static constexpr std::array<std::pair<const char*, GroupeFichiers>, 11> VALEURS{{
        {"pdf", GroupeFichiers::pdf},
        {"word", GroupeFichiers::word},
        {"excel", GroupeFichiers::excel},
        {"powerpoint", GroupeFichiers::powerpoint},
        {"images", GroupeFichiers::images},
        {"videos", GroupeFichiers::videos},
        {"texte", GroupeFichiers::texte},
        {"musique", GroupeFichiers::musique},
        {"prise-en-main", GroupeFichiers::prise_en_main},
        {"archives", GroupeFichiers::archives},
        {"jeux", GroupeFichiers::jeux},
    }};
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        std::string_view a = arguments[i];
        if (!a.starts_with("--groupe="))
            continue;
        a.remove_prefix(9);
        for (const auto& [nom, g] : VALEURS)
            if (a == nom)
                return g;
        return std::nullopt;
    }
    return std::nullopt;
}

std::pair<std::string, std::vector<std::string>> filtre_groupe(GroupeFichiers groupe, std::string_view langue)
{
    auto par_langue = [&](const char* en, const char* fr, const char* es, const char* de, const char* it) {
        return std::string(langue == "fr"   ? fr
                           : langue == "es" ? es
                           : langue == "de" ? de
                           : langue == "it" ? it
                                            : en);
    };
    auto liste = [](const auto& tableau) { return std::vector<std::string>(tableau.begin(), tableau.end()); };
    switch (groupe) {
    case GroupeFichiers::pdf: return {"PDF", {"pdf"}};
    case GroupeFichiers::word: return {"Word", {"docx"}};
    case GroupeFichiers::excel: return {"Excel", {"xlsx", "csv"}};
    case GroupeFichiers::powerpoint: return {"PowerPoint", {"pptx"}};
    case GroupeFichiers::images: return {par_langue("Images", "Images", "Imágenes", "Bilder", "Immagini"), liste(EXT_IMAGE)};
    case GroupeFichiers::videos:
        return {par_langue("Videos", "Vidéos", "Vídeos", "Videos", "Video"),
                {"mp4", "mov", "m4v", "webm", "mkv", "avi"}};
    case GroupeFichiers::texte: return {par_langue("Text", "Texte", "Texto", "Text", "Testo"), liste(EXT_TEXTE)};
    case GroupeFichiers::musique: return {par_langue("Music", "Musique", "Música", "Musik", "Musica"), liste(EXT_MUSIQUE)};
    default: return {};
    }
}

namespace {

std::optional<std::chrono::steady_clock::time_point>& arrivee_du_fil()
{
    thread_local std::optional<std::chrono::steady_clock::time_point> a;
    return a;
}

} // namespace

std::chrono::steady_clock::time_point arrivee_demande()
{
    return arrivee_du_fil().value_or(std::chrono::steady_clock::now());
}

void noter_arrivee(std::optional<std::chrono::steady_clock::time_point> arrivee)
{
    arrivee_du_fil() = arrivee;
}

} // namespace zizuze::ouvreurs
