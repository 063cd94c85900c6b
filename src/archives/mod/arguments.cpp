#include "archives/mod/arguments.hpp"

#include <array>
#include <cstdio>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "archives/etat.hpp"
#include "archives/mod/fenetres.hpp"
#include "archives/mod/ouverture.hpp"
#include "coquille/systeme.hpp"
#include "coquille/texte.hpp"
#include "plateforme/ascii.hpp"

namespace zizuze::archives {

namespace fs = std::filesystem;

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 3> DRAPEAUX{{
    {"--archives-extraire-ici", "ici"},
    {"--archives-extraire-vers", "vers"},
    {"--archives-compresser", "compresser"},
}};

constexpr std::array<std::string_view, 19> EXTENSIONS{"zip", "zipx", "7z",  "rar", "tar", "gz",  "tgz",
                                                     "bz2", "tbz",  "tbz2", "xz", "txz", "zst", "tzst",
                                                     "iso", "cab",  "lzh", "lha", "cpio"};

fs::path resoudre(std::string_view argument, std::string_view dossier)
{
    if (argument.starts_with('/'))
        return fs::path(std::string(argument));
    return fs::path(std::string(dossier)) / std::string(argument);
}

bool chiffre(char c)
{
    return c >= '0' && c <= '9';
}

void ajouter_sans_double(std::vector<fs::path>& sources, const std::vector<fs::path>& chemins)
{
    for (const auto& p : chemins) {
        bool deja = false;
        for (const auto& s : sources)
            deja = deja || coquille::meme_fichier(s, p);
        if (!deja)
            sources.push_back(p);
    }
}

// Adds the paths to an open creation window's sources, hands its page the new list (the
// event "zizuze:archives-sources") and brings the window forward. False when its entry is gone.
bool joindre(const cadre::Application& appli, Archives& archives, const std::string& cle,
             const std::vector<fs::path>& chemins)
{
    // One join at a time, so that the page gets the lists in the order they were made.
    static std::mutex ordre;
    std::lock_guard g(ordre);
    nlohmann::json vue;
    {
        auto fenetres = archives.fenetres.verrouiller();
        if (fenetres.empoisonne())
            return false;
        auto it = fenetres->find(cle);
        if (it == fenetres->end())
            return false;
        ajouter_sans_double(it->second.sources, chemins);
        vue = vue_sources(it->second.sources);
    }
    if (auto f = appli.fenetre(std::string(PREFIXE_FENETRE) + cle)) {
        (void)f->emettre("archives-sources", vue);
        (void)f->restaurer();
        (void)f->focus();
    }
    return true;
}

void rassembler(const cadre::Application& appli, std::chrono::steady_clock::time_point echeance)
{
    std::this_thread::sleep_until(echeance);
    auto archives = appli.etat<Archives>();
    if (!archives)
        return;
    std::vector<fs::path> sources;
    {
        auto attente = archives->compression_en_attente.verrouiller();  // taken over when poisoned
        sources.swap(attente->sources);
    }
    // Requests handled while the window is being made still gather; they join it once its
    // entry exists.
    std::string label = ouvrir_fenetre_archives(appli, std::nullopt, false, std::move(sources), 'c', std::nullopt);
    std::string cle = label.substr(PREFIXE_FENETRE.size());
    std::vector<fs::path> tardives;
    {
        auto attente = archives->compression_en_attente.verrouiller();
        attente->minuterie = false;
        attente->fenetre = cle;
        tardives.swap(attente->sources);
    }
    if (!tardives.empty() && !joindre(appli, *archives, cle, tardives))
        ouvrir_fenetre_archives(appli, std::nullopt, false, std::move(tardives), 'c', std::nullopt);
}

// A compress request: it joins the gathering under way, else the creation window the last
// gathering opened when it arrived before that gathering ended and the window is still open,
// else it starts a gathering that ends 0.7 s after its own arrival.
std::uint32_t compresser(const cadre::Application& appli, std::vector<fs::path> chemins,
                         std::chrono::steady_clock::time_point arrivee)
{
    auto archives = appli.etat<Archives>();
    if (!archives)
        return 0;
    for (;;) {
        std::string ouverte;
        {
            auto attente = archives->compression_en_attente.verrouiller();  // taken over when poisoned
            if (attente->minuterie || !attente->fenetre || arrivee > attente->echeance) {
                ajouter_sans_double(attente->sources, chemins);
                if (!attente->minuterie) {
                    attente->minuterie = true;
                    attente->fenetre.reset();
                    attente->echeance = arrivee + DELAI_COMPRESSION;
                    try {
                        std::thread(rassembler, appli, arrivee + DELAI_COMPRESSION).detach();
                    } catch (const std::system_error& e) {
                        attente->minuterie = false;
                        std::fprintf(stderr, "[archives] rassemblement impossible : %s\n", e.what());
                    }
                }
                return 1;
            }
            ouverte = *attente->fenetre;
        }
        if (joindre(appli, *archives, ouverte, chemins))
            return 1;
        // That window is gone: the request starts a gathering of its own.
        auto attente = archives->compression_en_attente.verrouiller();
        if (attente->fenetre == ouverte)
            attente->fenetre.reset();
    }
}

} // namespace

bool nom_archive_reconnu(std::string_view nom)
{
    if (!coquille::utf8_valide(nom))
        return false;
    std::string bas = plateforme::minuscules_ascii(nom);
    auto point = bas.rfind('.');
    if (point == std::string::npos)
        return false;
    std::string_view ext = std::string_view(bas).substr(point + 1);
    for (auto e : EXTENSIONS)
        if (ext == e)
            return true;
    if (ext.size() == 3 && chiffre(ext[0]) && chiffre(ext[1]) && chiffre(ext[2]))
        return std::string_view(bas).substr(0, point).find('.') != std::string_view::npos;
    return ext.size() == 3 && ext[0] == 'r' && chiffre(ext[1]) && chiffre(ext[2]);
}

std::optional<RequeteArguments> archives_arguments(const std::vector<std::string>& arguments,
                                                   std::string_view dossier)
{
    std::size_t i = 0;
    std::string_view action;
    for (; i < arguments.size() && action.empty(); ++i)
        for (const auto& [drapeau, a] : DRAPEAUX)
            if (arguments[i] == drapeau)
                action = a;
    if (action.empty())
        return std::nullopt;
    RequeteArguments r{std::string(action), {}};
    for (; i < arguments.size(); ++i) {
        if (arguments[i].starts_with("--"))
            continue;
        fs::path p = resoudre(arguments[i], dossier);
        std::error_code ec;
        (void)fs::status(p, ec);
        if (!ec)
            r.chemins.push_back(std::move(p));
    }
    if (r.chemins.empty())
        return std::nullopt;
    return r;
}

std::vector<std::string> archives_chemins_reconnus(const std::vector<std::string>& arguments,
                                                   std::string_view dossier)
{
    std::vector<std::string> r;
    if (auto a = archives_arguments(arguments, dossier)) {
        for (const auto& p : a->chemins)
            r.push_back(p.string());
        return r;
    }
    for (std::size_t i = 1; i < arguments.size(); ++i) {
        if (arguments[i].starts_with('-'))
            continue;
        fs::path p = resoudre(arguments[i], dossier);
        if (p.has_filename() && nom_archive_reconnu(p.filename().native()))
            r.push_back(p.string());
    }
    return r;
}

std::uint32_t archives_traiter_arguments(const cadre::Application& appli, const std::vector<std::string>& arguments,
                                         std::string_view dossier)
{
    return archives_traiter_arguments(appli, arguments, dossier, std::chrono::steady_clock::now());
}

std::uint32_t archives_traiter_arguments(const cadre::Application& appli, const std::vector<std::string>& arguments,
                                         std::string_view dossier, std::chrono::steady_clock::time_point arrivee)
{
    auto requete = archives_arguments(arguments, dossier);
    if (requete && requete->action == "compresser")
        return compresser(appli, std::move(requete->chemins), arrivee);
    std::vector<fs::path> chemins;
    std::optional<std::string> action;
    if (requete) {
        chemins = std::move(requete->chemins);
        action = requete->action;
    } else {
        for (auto& c : archives_chemins_reconnus(arguments, dossier))
            chemins.emplace_back(std::move(c));
    }
    std::uint32_t n = 0;
    for (const auto& c : chemins) {
        if (auto r = archives_ouvrir_fichier(appli, c, false, action); r)
            ++n;
        else
            std::fprintf(stderr, "[archives] %s : %s\n", coquille::texte_depuis_octets(c.native()).c_str(),
                         r.error().c_str());
    }
    return n;
}

} // namespace zizuze::archives
