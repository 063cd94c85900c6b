#include "cadre/fenetre.hpp"

#include <nlohmann/json.hpp>

#include "cadre/noyau.hpp"
#include "cadre/pont.hpp"

namespace zizuze::cadre {

Fenetre::Fenetre(std::shared_ptr<detail::Noyau> noyau, std::string label)
    : noyau_(std::move(noyau)), label_(std::move(label))
{
}

Application Fenetre::appli() const
{
    return Application(noyau_);
}

namespace {

std::string fenetre_absente(const std::string& label)
{
    return "fenêtre introuvable : " + label;
}

} // namespace

std::expected<void, std::string> Fenetre::appliquer(OperationFenetre o) const
{
    std::expected<void, std::string> r;
    auto lancement = appli().executer_principal([&] {
        if (!noyau_->info(label_)) {
            r = std::unexpected(fenetre_absente(label_));
            return;
        }
        if (std::holds_alternative<op::Fermer>(o)) {
            if (noyau_->fermeture_demandee(label_))
                r = noyau_->moteur->appliquer(label_, op::Detruire{});
            return;
        }
        r = noyau_->moteur->appliquer(label_, o);
    });
    if (!lancement)
        return lancement;
    return r;
}

std::expected<EtatFenetre, std::string> Fenetre::etat() const
{
    std::expected<EtatFenetre, std::string> r = std::unexpected(fenetre_absente(label_));
    auto lancement = appli().executer_principal([&] {
        if (noyau_->info(label_))
            r = noyau_->moteur->etat(label_);
    });
    if (!lancement)
        return std::unexpected(lancement.error());
    return r;
}

std::expected<bool, std::string> Fenetre::a_le_focus() const
{
    auto e = etat();
    if (!e)
        return std::unexpected(e.error());
    return e->focus;
}

std::expected<bool, std::string> Fenetre::est_visible() const
{
    auto e = etat();
    if (!e)
        return std::unexpected(e.error());
    return e->visible;
}

std::expected<void, std::string> Fenetre::evaluer(const std::string& script) const
{
    std::expected<void, std::string> r;
    auto lancement = appli().executer_principal([&] {
        if (!noyau_->info(label_))
            r = std::unexpected(fenetre_absente(label_));
        else
            r = noyau_->moteur->evaluer(label_, script);
    });
    if (!lancement)
        return lancement;
    return r;
}

std::expected<void, std::string> Fenetre::emettre(const std::string& nom, const nlohmann::json& detail) const
{
    return evaluer(script_evenement(nom, detail));
}

void Fenetre::sur_evenement(std::function<void(EvenementFenetre&)> gestionnaire) const
{
    std::lock_guard l(noyau_->m);
    if (auto it = noyau_->fenetres.find(label_); it != noyau_->fenetres.end())
        it->second->gestionnaires.push_back(std::move(gestionnaire));
}

std::expected<void, std::string> Fenetre::sur_echec_chargement(
    std::function<void(const EchecChargement&)> gestionnaire) const
{
    std::expected<void, std::string> r;
    auto lancement = appli().executer_principal([&] {
        auto i = noyau_->info(label_);
        if (!i) {
            r = std::unexpected(fenetre_absente(label_));
            return;
        }
        std::lock_guard l(noyau_->m);
        i->echec_chargement = std::move(gestionnaire);
    });
    if (!lancement)
        return lancement;
    return r;
}

} // namespace zizuze::cadre
