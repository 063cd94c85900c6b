#include "configuration/configuration.hpp"

#include <charconv>

#include <nlohmann/json.hpp>

#include "configuration/capacites.hpp"
#include "configuration/manifeste.hpp"

namespace zizuze::configuration {

const std::vector<std::string_view>& icones()
{
    static const std::vector<std::string_view> liste = {"icons/32x32.png", "icons/128x128.png",
                                                        "icons/128x128@2x.png", "icons/icon.icns", "icons/icon.ico"};
    return liste;
}

std::string_view origine_site_integree()
{
    return ZIZUZE_ORIGINE_SITE;
}

std::string reglages_mise_a_jour()
{
    // Keys in this order: the plug-in reads them by name, people read the file in order.
    nlohmann::ordered_json j;
    j["endpoints"] = {ZIZUZE_MAJ_ADRESSE};
    j["pubkey"] = ZIZUZE_MAJ_CLE_PUBLIQUE;
    j["windows"] = {{"installMode", "passive"}};
    return j.dump();
}

std::optional<cadre::VersionSemantique> lire_version_semantique(std::string_view texte)
{
    cadre::VersionSemantique v;
    std::uint64_t* parties[] = {&v.majeure, &v.mineure, &v.correctif};
    for (int i = 0; i < 3; ++i) {
        auto fin = i < 2 ? texte.find('.') : texte.size();
        if (fin == std::string_view::npos)
            return std::nullopt;
        std::string_view nombre = texte.substr(0, fin);
        // No sign, no leading zero (except "0" itself).
        if (nombre.empty() || (nombre.size() > 1 && nombre[0] == '0'))
            return std::nullopt;
        auto [p, ec] = std::from_chars(nombre.data(), nombre.data() + nombre.size(), *parties[i]);
        if (ec != std::errc() || p != nombre.data() + nombre.size())
            return std::nullopt;
        texte.remove_prefix(i < 2 ? fin + 1 : fin);
    }
    return v;
}

cadre::InfosPaquet infos_paquet()
{
    cadre::InfosPaquet p;
    p.nom = NOM_PRODUIT;
    p.version = lire_version_semantique(VERSION).value_or(cadre::VersionSemantique{});
    p.auteurs = AUTEURS;
    p.description = DESCRIPTION;
    p.executable = EXECUTABLE;
    return p;
}

std::expected<cadre::Contexte, std::string> contexte_pour_origine(cadre::TablePages pages,
                                                                  std::string_view origine_site)
{
    if (!lire_version_semantique(VERSION))
        return std::unexpected("version illisible : " + std::string(VERSION));
    cadre::Contexte c;
    c.nom_produit = NOM_PRODUIT;
    c.version = VERSION;
    c.identifiant = IDENTIFIANT;
    c.paquet = infos_paquet();
    c.icone_defaut = icone_par_defaut();
    c.plugins.emplace("updater", reglages_mise_a_jour());
    c.manifeste = manifeste();
    auto acces = cadre::TableAcces::resoudre(c.manifeste, capacites(origine_site));
    if (!acces)
        return std::unexpected(acces.error());
    c.acces = std::move(*acces);
    c.pages = std::move(pages);
    return c;
}

std::expected<cadre::Contexte, std::string> contexte_genere(cadre::TablePages pages)
{
    return contexte_pour_origine(std::move(pages), origine_site_integree());
}

} // namespace zizuze::configuration
