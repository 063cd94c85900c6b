#include "archives/mod/quarantaine.hpp"

#include <cstdio>
#include <sys/xattr.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "archives/travail/requete.hpp"
#include "coquille/dossiers_appli.hpp"
#include "coquille/texte.hpp"

namespace zizuze::archives {

namespace {

bool contient_nul(const std::string& s)
{
    return s.find('\0') != std::string::npos;
}

} // namespace

std::optional<std::string> lire_quarantaine(const std::filesystem::path& chemin)
{
    const std::string& c = chemin.native();
    if (contient_nul(c))
        return std::nullopt;
    char tampon[512];
    ssize_t n = ::getxattr(c.c_str(), coquille::ATTRIBUT_QUARANTAINE, tampon, sizeof tampon);
    if (n <= 0)
        return std::nullopt;
    std::string valeur(tampon, static_cast<std::size_t>(n));
    if (!coquille::utf8_valide(valeur))
        return std::nullopt;
    return valeur;
}

void archives_poser_quarantaine(const std::filesystem::path& chemin, std::string_view valeur)
{
    const std::string& c = chemin.native();
    if (contient_nul(c))
        return;
    if (::setxattr(c.c_str(), coquille::ATTRIBUT_QUARANTAINE, valeur.data(), valeur.size(), 0) != 0)
        fmt::print(stderr, "[archives] quarantaine non posée sur {}\n", c);
}

std::optional<std::string> lire_marque(const nlohmann::json& requete)
{
    return texte_requete(requete, "marque");
}

std::function<void(const std::filesystem::path&)> action_quarantaine(std::string valeur)
{
    return [valeur = std::move(valeur)](const std::filesystem::path& chemin) {
        archives_poser_quarantaine(chemin, valeur);
    };
}

std::string valeur_quarantaine_recue(std::uint64_t secondes)
{
    return fmt::format("0081;{:x};ZIZUZE;", secondes);
}

} // namespace zizuze::archives
