#include "cadre/plugins/etat_fenetres.hpp"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sys/stat.h>

#include <nlohmann/json.hpp>

#include "cadre/application.hpp"
#include "plateforme/dossiers.hpp"

namespace zizuze::cadre {

PluginEtatFenetres::PluginEtatFenetres(std::vector<std::string> exclues, std::filesystem::path fichier)
    : exclues_(std::move(exclues)), fichier_(std::move(fichier))
{
}

bool PluginEtatFenetres::exclue(const std::string& label) const
{
    return std::ranges::find(exclues_, label) != exclues_.end();
}

std::expected<void, std::string> PluginEtatFenetres::initialiser(Application& a)
{
    if (fichier_.empty()) {
        auto support = plateforme::dossier_support();
        if (!support)
            return {}; // nothing saved nor restored without a data folder
        fichier_ = *support / a.contexte().identifiant / ".window-state.json";
    }
    std::ifstream f(fichier_);
    if (!f)
        return {};
    auto j = nlohmann::json::parse(f, nullptr, false);
    if (!j.is_object())
        return {};
    std::lock_guard l(m_);
    for (auto& [label, v] : j.items()) {
        if (!v.is_object())
            continue;
        EtatFenetre e;
        e.taille = {v.value("largeur", 0.0), v.value("hauteur", 0.0)};
        e.position = {v.value("x", 0.0), v.value("y", 0.0)};
        e.maximisee = v.value("maximisee", false);
        e.visible = v.value("visible", true);
        e.decoree = v.value("decorations", true);
        e.plein_ecran = v.value("pleinEcran", false);
        etats_[label] = e;
    }
    return {};
}

void PluginEtatFenetres::fenetre_creee(const Fenetre& f)
{
    if (exclue(f.label()))
        return;
    std::optional<EtatFenetre> e;
    {
        std::lock_guard l(m_);
        if (auto it = etats_.find(f.label()); it != etats_.end())
            e = it->second;
    }
    if (!e)
        return;
    (void)f.appliquer(op::Decorations{e->decoree});
    if (e->taille.largeur > 0 && e->taille.hauteur > 0)
        (void)f.appliquer(op::Redimensionner{e->taille});
    (void)f.appliquer(op::Deplacer{e->position});
    if (e->maximisee)
        (void)f.appliquer(op::Maximiser{});
    if (e->plein_ecran)
        (void)f.appliquer(op::PleinEcran{true});
    if (e->visible)
        (void)f.montrer();
}

void PluginEtatFenetres::retenir(const Fenetre& f)
{
    if (exclue(f.label()))
        return;
    auto e = f.etat();
    if (!e)
        return;
    std::lock_guard l(m_);
    etats_[f.label()] = *e;
}

void PluginEtatFenetres::evenement_fenetre(Application& a, const EvenementFenetre& e)
{
    if (e.sorte != EvenementFenetre::Sorte::fermeture_demandee)
        return;
    if (auto f = a.fenetre(e.label)) {
        retenir(*f);
        enregistrer();
    }
}

void PluginEtatFenetres::avant_sortie(Application& a)
{
    for (auto& label : a.fenetres())
        if (auto f = a.fenetre(label))
            retenir(*f);
    enregistrer();
}

void PluginEtatFenetres::enregistrer()
{
    if (fichier_.empty())
        return;
    nlohmann::json j = nlohmann::json::object();
    {
        std::lock_guard l(m_);
        for (auto& [label, e] : etats_)
            j[label] = {{"largeur", e.taille.largeur}, {"hauteur", e.taille.hauteur}, {"x", e.position.x},
                        {"y", e.position.y},          {"maximisee", e.maximisee},  {"visible", e.visible},
                        {"decorations", e.decoree},   {"pleinEcran", e.plein_ecran}};
    }
    std::error_code ec;
    std::filesystem::create_directories(fichier_.parent_path(), ec);
    auto temporaire = fichier_;
    temporaire += ".tmp";
    {
        std::ofstream f(temporaire, std::ios::trunc);
        if (!f)
            return;
        f << j.dump();
        if (!f)
            return;
    }
    ::chmod(temporaire.c_str(), 0600);
    std::filesystem::rename(temporaire, fichier_, ec);
}

} // namespace zizuze::cadre
