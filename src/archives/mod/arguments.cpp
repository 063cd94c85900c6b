#include "archives/mod/arguments.hpp"

#include <array>
#include <cstdio>
#include <thread>

#include "archives/etat.hpp"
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

void rassembler(const cadre::Application& appli)
{
    std::this_thread::sleep_for(DELAI_COMPRESSION);
    auto archives = appli.etat<Archives>();
    if (!archives)
        return;
    std::vector<fs::path> sources;
    {
        auto attente = archives->compression_en_attente.verrouiller();  // taken over when poisoned
        attente->minuterie = false;
        sources.swap(attente->sources);
    }
    ouvrir_fenetre_archives(appli, std::nullopt, false, std::move(sources), 'c', std::nullopt);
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
    auto requete = archives_arguments(arguments, dossier);
    if (requete && requete->action == "compresser") {
        auto archives = appli.etat<Archives>();
        if (!archives)
            return 0;
        auto attente = archives->compression_en_attente.verrouiller();  // taken over when poisoned
        for (auto& p : requete->chemins) {
            bool deja = false;
            for (const auto& s : attente->sources)
                deja = deja || coquille::meme_fichier(s, p);
            if (!deja)
                attente->sources.push_back(std::move(p));
        }
        if (!attente->minuterie) {
            attente->minuterie = true;
            try {
                std::thread(rassembler, appli).detach();
            } catch (const std::system_error& e) {
                attente->minuterie = false;
                std::fprintf(stderr, "[archives] rassemblement impossible : %s\n", e.what());
            }
        }
        return 1;
    }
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
