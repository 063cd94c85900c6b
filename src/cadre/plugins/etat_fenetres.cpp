#include "cadre/plugins/etat_fenetres.hpp"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <cmath>
#include <sys/stat.h>
#include <system_error>
#include <thread>

#include <nlohmann/json.hpp>

#include "cadre/application.hpp"
#include "plateforme/dossiers.hpp"
#include "plateforme/fichier_atomique.hpp"
#include "plateforme/mise_de_cote.hpp"

namespace zizuze::cadre {

namespace {

// Windows are placed in whole pixels: closer than this is the same place.
constexpr double MEME_PLACE = 2;

bool meme_place(Position a, Position b)
{
    return std::abs(a.x - b.x) < MEME_PLACE && std::abs(a.y - b.y) < MEME_PLACE;
}

bool sur_un_ecran(const std::vector<Ecran>& ecrans, Position p)
{
    return std::ranges::any_of(ecrans, [&](const Ecran& e) {
        return p.x >= e.position.x && p.x < e.position.x + e.taille.largeur && p.y >= e.position.y &&
               p.y < e.position.y + e.taille.hauteur;
    });
}

} // namespace

bool place_prise(const Application& a, const std::string& label, Position place)
{
    for (const auto& autre : a.fenetres()) {
        if (autre == label)
            continue;
        if (auto f = a.fenetre(autre))
            if (auto e = f->etat(); e && meme_place(e->position, place))
                return true;
    }
    return false;
}

PluginEtatFenetres::PluginEtatFenetres(std::vector<std::string> exclues, std::filesystem::path fichier,
                                       std::chrono::milliseconds attente)
    : exclues_(std::move(exclues)), fichier_(std::move(fichier)), attente_(attente)
{
}

bool PluginEtatFenetres::exclue(const std::string& label) const
{
    return std::ranges::find(exclues_, label) != exclues_.end();
}

std::expected<void, std::string> PluginEtatFenetres::initialiser(Application& a)
{
    noyau_ = a.noyau();
    if (fichier_.empty()) {
        auto support = plateforme::dossier_support();
        if (!support)
            return {}; // nothing saved nor restored without a data folder
        fichier_ = *support / a.contexte().identifiant / ".window-state.json";
    }
    // A damaged file is set aside (the windows open at their default places), never replaced
    // in silence by the next save.
    nlohmann::json j;
    auto texte = plateforme::lire_ou_mettre_de_cote(
        fichier_, "places des fenêtres", [&j](std::string_view t) { return plateforme::objet_json_abime(t, j); });
    if (!texte)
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
    // A place off every screen, or where another window already is, leaves the window
    // where its opener put it.
    if (auto n = noyau_.lock()) {
        if (place_retenue(Application(n), f.label()))
            (void)f.appliquer(op::Deplacer{e->position});
    } else {
        (void)f.appliquer(op::Deplacer{e->position});
    }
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

std::optional<Position> PluginEtatFenetres::place_retenue(const Application& a, const std::string& label)
{
    std::optional<Position> place;
    {
        std::lock_guard l(m_);
        if (auto it = etats_.find(label); it != etats_.end())
            place = it->second.position;
    }
    if (!place)
        return std::nullopt;
    // Screens a backend cannot tell about do not refuse the place.
    auto ecrans = a.ecrans();
    if ((ecrans && !ecrans->empty() && !sur_un_ecran(*ecrans, *place)) || place_prise(a, label, *place))
        return std::nullopt;
    return place;
}

void PluginEtatFenetres::evenement_fenetre(Application& a, const EvenementFenetre& e)
{
    using S = EvenementFenetre::Sorte;
    if (e.sorte != S::fermeture_demandee && e.sorte != S::deplacee && e.sorte != S::redimensionnee)
        return;
    auto f = a.fenetre(e.label);
    if (!f)
        return;
    retenir(*f);
    if (e.sorte == S::fermeture_demandee)
        enregistrer();
    else if (!exclue(e.label))
        enregistrer_bientot();
}

void PluginEtatFenetres::enregistrer_bientot()
{
    std::lock_guard l(m_echeance_);
    echeance_ = std::chrono::steady_clock::now() + attente_;
    if (!enregistreur_.joinable()) {
        try {
            enregistreur_ = std::thread([this] { attendre_pour_enregistrer(); });
        } catch (const std::system_error&) {
            echeance_.reset();
            enregistrer();
            return;
        }
    }
    cv_echeance_.notify_one();
}

// A drag sends many moves: one write once they stop.
void PluginEtatFenetres::attendre_pour_enregistrer()
{
    std::unique_lock l(m_echeance_);
    for (;;) {
        cv_echeance_.wait(l, [&] { return arret_ || echeance_.has_value(); });
        if (arret_)
            return;
        if (std::chrono::steady_clock::now() < *echeance_) {
            auto jusqua = *echeance_;
            cv_echeance_.wait_until(l, jusqua, [&] { return arret_; });
            continue;
        }
        echeance_.reset();
        l.unlock();
        enregistrer();
        l.lock();
    }
}

PluginEtatFenetres::~PluginEtatFenetres()
{
    bool en_attente = false;
    {
        std::lock_guard l(m_echeance_);
        arret_ = true;
        en_attente = echeance_.has_value();
    }
    cv_echeance_.notify_all();
    if (enregistreur_.joinable())
        enregistreur_.join();
    if (en_attente)
        enregistrer();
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
    std::lock_guard ecriture(m_ecriture_);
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
    // A failed write (a full disk, say) keeps the places saved before.
    (void)plateforme::remplacer_fichier_ou_signaler(fichier_, j.dump());
}

} // namespace zizuze::cadre
