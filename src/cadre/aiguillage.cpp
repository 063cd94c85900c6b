#include "cadre/aiguillage.hpp"

#include <algorithm>

namespace zizuze::cadre {

namespace {

// A handler that throws answers its call with the cause; nothing escapes to the loop or the
// pool.
void executer(Gestionnaire g, Appel& a)
{
    try {
        g(a);
    } catch (const std::exception& e) {
        a.reponse.erreur(fmt::format("commande {} : erreur interne : {}", a.requete.commande, e.what()));
    } catch (...) {
        a.reponse.erreur(fmt::format("commande {} : erreur interne", a.requete.commande));
    }
}

} // namespace

bool aiguiller(std::span<const LigneCommande> table, Appel&& appel)
{
    const std::string& nom = appel.requete.commande;
    auto ligne = std::ranges::find_if(table, [&](const LigneCommande& l) { return l.nom == nom; });
    if (ligne == table.end())
        return false;
    if (ligne->mode == Mode::synchrone) {
        Appel a = std::move(appel);
        executer(ligne->gestionnaire, a);
        return true;
    }
    auto tache = std::make_shared<Appel>(std::move(appel));
    Gestionnaire g = ligne->gestionnaire;
    Runtime& runtime = tache->appli.runtime();
    runtime.lancer([tache, g] { executer(g, *tache); });
    return true;
}

std::string erreur_cle_absente(std::string_view commande, std::string_view cle)
{
    return fmt::format("commande {} : argument requis absent : {}", commande, cle);
}

std::string erreur_argument_invalide(std::string_view commande, std::string_view cle, std::string_view cause)
{
    return fmt::format("commande {} : argument « {} » invalide : {}", commande, cle, cause);
}

std::string erreur_octets_bruts(std::string_view commande, std::string_view cle)
{
    return fmt::format("commande {} : l'argument « {} » attend une valeur, mais l'appel a transmis des octets bruts",
                       commande, cle);
}

std::string erreur_etat_absent(std::string_view commande, std::string_view type)
{
    return fmt::format("commande {} : état non enregistré : {}", commande, type);
}

std::string erreur_hors_fenetre(std::string_view commande)
{
    return fmt::format("commande {} : l'appel ne vient pas d'une fenêtre", commande);
}

std::expected<Fenetre, std::string> Extraction::fenetre() const
{
    if (auto f = appel_.appli.fenetre(appel_.requete.fenetre))
        return *f;
    return std::unexpected(erreur_hors_fenetre(commande()));
}

std::expected<const nlohmann::json*, std::string> Extraction::valeur(std::string_view cle) const
{
    const auto& corps = appel_.requete.corps;
    if (std::holds_alternative<std::vector<std::uint8_t>>(corps))
        return std::unexpected(erreur_octets_bruts(commande(), cle));
    const auto& j = std::get<nlohmann::json>(corps);
    if (!j.is_object())
        return nullptr;
    auto it = j.find(cle);
    if (it == j.end())
        return nullptr;
    return &*it;
}

} // namespace zizuze::cadre
