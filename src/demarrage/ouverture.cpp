#include "demarrage/ouverture.hpp"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include <fmt/format.h>

#include "archives/mod/arguments.hpp"
#include "archives/mod/demarrage.hpp"
#include "archives/mod/ouverture.hpp"
#include "cadre/url.hpp"
#include "coquille/systeme.hpp"
#include "coquille/texte.hpp"
#include "demarrage/dernier_dossier.hpp"
#include "demarrage/non_ouverts.hpp"
#include "demarrage/principale.hpp"
#include "demarrage_auto/demarrage_auto.hpp"
#include "plateforme/ascii.hpp"
#include "raccourcis/raccourcis.hpp"

namespace zizuze::demarrage {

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

std::mutex& verrou_sortes()
{
    static std::mutex m;
    return m;
}

void demander_montrer(const cadre::Application& appli)
{
    montrer_principale(appli);
}

// A dialog's chosen item as a path: a path as it is, a local file address decoded to the
// path's bytes; none for anything else.
std::optional<std::string> chemin_choisi(const std::string& choisi)
{
    return cadre::chemin_local_choisi(choisi);
}

// Second launches that come before the set-up hook is done (the listener starts first, and
// a login start is slow to set up) wait for its end, when the main window exists.
struct RemisesEnAttente {
    std::mutex m;
    std::weak_ptr<cadre::detail::Noyau> appli;
    bool prete = false;
    struct Remise {
        Arguments arguments;
        std::string dossier;
        std::chrono::steady_clock::time_point arrivee;
    };
    std::vector<Remise> remises;

    bool pour(const cadre::Application& a) const
    {
        return !appli.expired() && !appli.owner_before(a.noyau()) && !a.noyau().owner_before(appli);
    }
};

RemisesEnAttente& remises_en_attente()
{
    static RemisesEnAttente r;
    return r;
}

// A second launch's hand-over. Its files are looked at (a network mount may hang) on a
// worker thread; the report dialog is handed to the main thread by the dialog service.
void remettre(const cadre::Application& appli, Arguments arguments, std::string dossier,
              std::chrono::steady_clock::time_point arrivee)
{
    // A site link sends the main window to its page; nothing else is done for it.
    if (auto r = raccourcis::raccourci_des_arguments(arguments)) {
        if (auto f = appli.fenetre(LABEL_PRINCIPALE))
            (void)f->evaluer(script_aller(r->chemin));
        montrer_principale(appli);
        return;
    }
    if (auto g = groupe_des_arguments(arguments)) {
        lancer_fil_ou_arreter([appli, g = *g] { (void)ouvrir_par_groupe(appli, g); });
        return;
    }
    lancer_fil_ou_arreter([appli, arguments = std::move(arguments), dossier = std::move(dossier), arrivee] {
        noter_arrivee(arrivee);
        std::size_t total = 0;
        for (std::size_t s = 0; s < NOMBRE_SORTES; ++s)
            total += trouver(static_cast<Sorte>(s), arguments, dossier).size();
        std::uint32_t n = 0;
        (void)prendre_refus();
        if (total)
            for (std::size_t s = 0; s < NOMBRE_SORTES; ++s)
                n += ouvrir(static_cast<Sorte>(s), appli, arguments, dossier);
        bool montre = signaler_fichiers_non_ouverts(appli, fichiers_non_ouverts(arguments, dossier, n, prendre_refus()));
        if (montre)
            return;
        if (total) {
            if (n == 0)
                montrer_principale(appli);
            return;
        }
        if (!demarrage_auto::lance_par_demarrage_auto(arguments))
            montrer_principale(appli);
    });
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
    static std::vector<SorteDocument> sortes{
        {"office", finder(EXT_OFFICE), {}},
        {"pdf", finder(EXT_PDF), {}},
        {"image", finder(EXT_IMAGE), {}},
        {"video", finder(EXT_VIDEO), {}},
        {"texte", finder(EXT_TEXTE), {}},
        {"musique", chemins_des_arguments, {}},
        {"archive", archives::archives_chemins_reconnus, {}},
    };
    return sortes;
}

void installer_ouvreur(Sorte sorte,
                       std::function<std::uint32_t(const cadre::Application&, const Arguments&, std::string_view)> o)
{
    std::lock_guard g(verrou_sortes());
    sortes_documents()[sorte].ouvrir = std::move(o);
}

// The paths of an archive request ("--archives-compresser notes.txt") open in archive
// windows only.
Arguments sans_demandes_archives(const Arguments& arguments, std::string_view dossier)
{
    auto reconnus = archives::archives_chemins_reconnus(arguments, dossier);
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
    if (sorte != archive)
        return sortes_documents()[sorte].trouver(sans_demandes_archives(arguments, dossier), dossier);
    return sortes_documents()[sorte].trouver(arguments, dossier);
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
    std::function<std::uint32_t(const cadre::Application&, const Arguments&, std::string_view)> o;
    {
        std::lock_guard g(verrou_sortes());
        o = sortes_documents()[sorte].ouvrir;
    }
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

std::uint32_t ouvrir_par_groupe(const cadre::Application& appli, GroupeFichiers groupe)
{
    if (groupe == GroupeFichiers::prise_en_main || groupe == GroupeFichiers::jeux) {
        demander_montrer(appli);
        return 1;
    }
    if (groupe == GroupeFichiers::archives) {
        archives::ouvrir_fenetre_archives(appli, std::nullopt, false, {}, 'f', std::nullopt);
        return 1;
    }
    auto [nom, extensions] = filtre_groupe(groupe, coquille::langue_interface(coquille::langue_systeme()));
    cadre::DemandeDialogue d;
    d.sorte = cadre::DemandeDialogue::Sorte::ouvrir;
    d.multiple = true;
    d.filtres.push_back({fmt::format("ZIZUZE {}", nom), std::move(extensions)});
    if (auto dossier = lire_dernier_dossier())
        d.dossier_depart = dossier->string();
    auto r = appli.dialogue_bloquant(std::move(d));
    if (!r || !r->accepte)
        return 0;
    Arguments liste{"zizuze"};
    for (const auto& c : r->chemins) {
        auto chemin = chemin_choisi(c);
        if (!chemin)
            continue;
        retenir_dernier_dossier(*chemin);
        // The openers get the path's own bytes: a name need not be UTF-8 on Linux.
        liste.push_back(std::move(*chemin));
    }
    std::uint32_t n = 0;
    for (Sorte s : {office, pdf, image, video, texte, musique})
        n += ouvrir(s, appli, liste, "/");
    return n;
}

std::string chemin_lisible(const std::filesystem::path& chemin)
{
    return coquille::chemin_lisible(chemin);
}

void lancer_fil_ou_arreter(std::function<void()> corps)
{
    try {
        std::thread(std::move(corps)).detach();
    } catch (const std::system_error& e) {
        fmt::print(stderr, "fil non créé : {}\n", e.what());
        std::abort();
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

void seconde_instance(cadre::Application& appli, Arguments arguments, std::string dossier,
                      std::chrono::steady_clock::time_point lancement)
{
    // When the launch was made, whatever the time it took to load, to hand over and to wait for
    // the set-up or the checks of its files: a compress request is gathered by when the user
    // made it, not by when it was handled.
    const auto arrivee = lancement;
    // A later launch reads the records of extractions cut short too (a worker killed while
    // this instance ran): what they left hidden goes, and the user is told.
    lancer_fil_ou_arreter([appli] { archives::archives_nettoyer_et_dire(appli); });
    {
        auto& a = remises_en_attente();
        std::lock_guard g(a.m);
        if (!a.pour(appli)) {
            a.appli = appli.noyau();
            a.prete = false;
            a.remises.clear();
        }
        if (!a.prete) {
            a.remises.push_back({std::move(arguments), std::move(dossier), arrivee});
            return;
        }
    }
    remettre(appli, std::move(arguments), std::move(dossier), arrivee);
}

void preparation_terminee(const cadre::Application& appli)
{
    std::vector<RemisesEnAttente::Remise> remises;
    {
        auto& a = remises_en_attente();
        std::lock_guard g(a.m);
        if (a.pour(appli))
            remises.swap(a.remises);
        else
            a.appli = appli.noyau();
        a.remises.clear();
        a.prete = true;
    }
    for (auto& r : remises)
        remettre(appli, std::move(r.arguments), std::move(r.dossier), r.arrivee);
}

} // namespace zizuze::demarrage
