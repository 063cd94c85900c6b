#include "maj/dossier.hpp"

#include <system_error>

#include "configuration/configuration.hpp"
#include "maj/version.hpp"
#include "plateforme/lecture_fichier.hpp"
#include "plateforme/mise_de_cote.hpp"

namespace fs = std::filesystem;

namespace zizuze::maj {

std::optional<fs::path> chemin_maj_auto(const ContexteMaj& c)
{
    if (!c.dossier_donnees)
        return std::nullopt;
    return *c.dossier_donnees / "maj-auto.txt";
}

std::optional<fs::path> dossier_maj(const ContexteMaj& c)
{
    if (!c.dossier_donnees)
        return std::nullopt;
    return *c.dossier_donnees / "maj";
}

std::optional<CheminsMaj> chemin_maj_partiel(const ContexteMaj& c, std::string_view version)
{
    auto dossier = dossier_maj(c);
    auto nom = maj_nom_archive(version);
    if (!dossier || !nom)
        return std::nullopt;
    return CheminsMaj{*dossier / *nom, *dossier / (*nom + ".sig"), *dossier / (*nom + ".partiel"),
                      *dossier / (*nom + ".attendue")};
}

bool maj_auto_active(const ContexteMaj& c)
{
    auto chemin = chemin_maj_auto(c);
    if (!chemin)
        return true;
    // Only "oui" and "non" are written: any other text is a damaged choice, set aside and told.
    auto t = plateforme::lire_ou_mettre_de_cote(*chemin, "mises à jour", [](std::string_view texte) {
        const auto mot = rogner(texte);
        return mot == "oui" || mot == "non" ? std::optional<std::string>()
                                            : std::optional<std::string>("ni « oui » ni « non »");
    });
    return !t || rogner(*t) != "non";
}

namespace {

template <class Garder>
void nettoyer(const ContexteMaj& c, Garder garder)
{
    auto dossier = dossier_maj(c);
    if (!dossier)
        return;
    std::error_code ec;
    for (fs::directory_iterator it(*dossier, ec), fin; !ec && it != fin; it.increment(ec)) {
        std::error_code e2;
        if (it->is_directory(e2) && !it->is_symlink(e2))
            continue;
        if (!garder(it->path().filename().string()))
            fs::remove(it->path(), e2);
    }
}

} // namespace

void maj_nettoyer_dossier(const ContexteMaj& c, std::optional<std::string_view> version)
{
    std::optional<std::string> nom = version ? maj_nom_archive(*version) : std::nullopt;
    nettoyer(c, [&](const std::string& n) { return nom && n.starts_with(*nom); });
}

void maj_nettoyer_demarrage(const ContexteMaj& c)
{
    std::string prefixe = std::string(configuration::NOM_PRODUIT) + "-";
    nettoyer(c, [&](const std::string& n) {
        if (!n.starts_with(prefixe))
            return false;
        auto reste = std::string_view(n).substr(prefixe.size());
        auto fin = reste.find(".app.tar.gz");
        return fin != std::string_view::npos && maj_plus_recente(reste.substr(0, fin));
    });
}

} // namespace zizuze::maj
