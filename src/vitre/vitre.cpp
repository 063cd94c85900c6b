#include "vitre/vitre.hpp"

#include "cadre/application.hpp"
#include "cadre/pont.hpp"
#include "controle/ecrans.hpp"
#include "vitre/etat.hpp"
#include "vitre/messages.hpp"

#include <fmt/core.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <thread>

namespace zizuze::vitre {

using json = nlohmann::json;
using namespace std::chrono_literals;

namespace {

constexpr const char* LABEL_VITRE = "vitre";
constexpr const char* LABEL_BANDEAU = "vitre-bandeau";
constexpr std::size_t FILE_MAX = 512;
constexpr auto SILENCE_MAX = 4s;
constexpr auto TRAIT_ANCIEN = 30s;
constexpr auto PAS_VEILLE = 200ms;

std::shared_ptr<EtatVitre> etat_de(const cadre::Application& appli)
{
    return appli.etat<EtatVitre>();
}

void evaluer_dans(const cadre::Application& appli, const char* label, const std::string& script)
{
    // A window that went away meanwhile simply misses the script.
    if (auto f = appli.fenetre(label))
        (void)f->evaluer(script);
}

void montrer(const cadre::Application& appli, const char* label, bool visible)
{
    if (auto f = appli.fenetre(label))
        (void)(visible ? f->montrer() : f->cacher());
}

void fermer_fenetre(const cadre::Application& appli, const char* label)
{
    if (auto f = appli.fenetre(label))
        (void)f->detruire();
}

void evenement_principale(const cadre::Application& appli, const char* detail)
{
    evaluer_dans(appli, "main", cadre::script_evenement("vitre", detail));
}

std::string script_vitre(const json& message)
{
    return "window.vitreRecevoir&&window.vitreRecevoir(" + cadre::json_pour_script(message) + ")";
}

// The glass and the banner: laid over the screen, on every desktop.
cadre::OptionsFenetre options_communes(const char* label, const char* page)
{
    auto o = cadre::options_superposee(label, page);
    o.tous_les_bureaux = true;
    return o;
}

void vitre_chargee(const cadre::Application& appli, const std::shared_ptr<EtatVitre>& etat)
{
    std::vector<std::string> scripts;
    {
        auto d = etat->donnees.verrouiller();
        if (!d->ouverte)
            return;
        d->page_prete = true;
        scripts.swap(d->file);
    }
    for (const auto& s : scripts)
        evaluer_dans(appli, LABEL_VITRE, s);
}

void bandeau_charge(const cadre::Application& appli, const std::shared_ptr<EtatVitre>& etat)
{
    std::optional<std::string> script;
    {
        auto d = etat->donnees.verrouiller();
        if (!d->ouverte)
            return;
        d->bandeau_charge = true;
        d->bandeau_visible = true;
        if (!d->dernier_trait)
            d->dernier_trait = std::chrono::steady_clock::now();
        script = d->script_bandeau;
    }
    if (script)
        evaluer_dans(appli, LABEL_BANDEAU, *script);
    montrer(appli, LABEL_BANDEAU, true);
}

void veiller(cadre::Application appli, std::shared_ptr<EtatVitre> etat, std::uint64_t generation)
{
    for (;;) {
        std::this_thread::sleep_for(PAS_VEILLE);
        bool cacher = false, perdue = false;
        {
            auto d = etat->donnees.verrouiller();
            if (d->generation != generation || !d->ouverte)
                return;
            const auto maintenant = std::chrono::steady_clock::now();
            perdue = !d->dernier_signe || maintenant - *d->dernier_signe > SILENCE_MAX;
            bool trait_ancien = !d->dernier_trait || maintenant - *d->dernier_trait > TRAIT_ANCIEN;
            if (d->bandeau_visible && !d->epingle && trait_ancien) {
                d->bandeau_visible = false;
                cacher = !perdue;
            }
        }
        if (cacher)
            montrer(appli, LABEL_BANDEAU, false);
        if (perdue) {
            fmt::print(stderr, "[vitre] plus de signe de vie de la page : fermeture\n");
            vitre_tout_fermer(appli);
            return;
        }
    }
}

std::optional<controle::EcranChoisi> ecran_choisi(const json& cible)
{
    auto surface = cible.is_object() ? cible.find("surface") : cible.end();
    if (cible.is_object() && surface != cible.end() && surface->is_string() && *surface == "natif")
        return controle::ecran_de_la_capture(cible);
    return controle::ecran_du_partage(controle::lire_cible(cible));
}

} // namespace

controle::Rect rectangle_bandeau(const controle::Rect& ecran, double s)
{
    const auto w = static_cast<std::uint32_t>(
        std::min<long long>(std::llround(560 * s), static_cast<long long>(ecran.l)));
    const auto h = static_cast<std::uint32_t>(std::max<long long>(std::llround(52 * s), 0));
    controle::Rect r;
    r.l = w;
    r.h = h;
    r.x = ecran.x + static_cast<std::int32_t>((ecran.l - w) / 2);
    r.y = ecran.y + static_cast<std::int32_t>(std::llround(10 * s));
    return r;
}

bool vitre_ouvrir(const cadre::Application& appli, const json& cible, const json& textes)
{
    auto etat = etat_de(appli);
    {
        const auto c = controle::lire_cible(cible);
        std::size_t vignette = 0;
        if (cible.is_object())
            if (auto v = cible.find("vignette"); v != cible.end() && v->is_array())
                vignette = v->size();
        fmt::print(stderr, "[vitre] ouverture demandée : {} {} {}×{} (vignette : {} valeurs)\n", c.surface,
                   c.etiquette, c.largeur, c.hauteur, vignette);
    }
    const std::string script_bandeau =
        "window.bandeauTextes&&window.bandeauTextes(" + cadre::json_pour_script(textes_bandeau(textes)) + ")";
    bool deja = false;
    {
        auto d = etat->donnees.verrouiller();
        if (d->ouverte) {
            d->dernier_signe = std::chrono::steady_clock::now();
            d->script_bandeau = script_bandeau;
            deja = true;
        }
    }
    if (deja) {
        evaluer_dans(appli, LABEL_BANDEAU, script_bandeau);
        return true;
    }

    auto ecran = ecran_choisi(cible);
    if (!ecran) {
        fmt::print(stderr, "[vitre] écran partagé indéterminé : dessin dans l'aperçu\n");
        return false;
    }
    std::uint64_t generation;
    {
        auto d = etat->donnees.verrouiller();
        generation = ++d->generation;
        d->file.clear();
        d->script_bandeau = script_bandeau;
        d->dernier_signe = std::chrono::steady_clock::now();
        d->dernier_trait.reset();
        d->ouverte = true;
        d->page_prete = d->bandeau_charge = d->bandeau_visible = d->epingle = false;
    }
    fermer_fenetre(appli, LABEL_VITRE);
    fermer_fenetre(appli, LABEL_BANDEAU);

    auto echec = [&](const std::string& cause) {
        fmt::print(stderr, "[vitre] création impossible : {}\n", cause);
        vitre_tout_fermer(appli);
        return false;
    };

    auto o = options_communes(LABEL_VITRE, "vitre.html");
    o.focus = false;
    o.chargement = [appli, etat](cadre::Chargement c, const std::string&) {
        if (c == cadre::Chargement::termine)
            vitre_chargee(appli, etat);
    };
    auto vitre = appli.creer_fenetre(std::move(o));
    if (!vitre)
        return echec(vitre.error());
    controle::placer_fenetre(*vitre, ecran->rect);
    // Clicks go through the glass to the windows below, before and after it shows.
    (void)vitre->appliquer(cadre::op::IgnorerCurseur{true});
    if (auto m = vitre->montrer(); !m)
        return echec(m.error());
    (void)vitre->appliquer(cadre::op::IgnorerCurseur{true});

    auto b = options_communes(LABEL_BANDEAU, "bandeau.html");
    b.focus = true;
    b.chargement = [appli, etat](cadre::Chargement c, const std::string&) {
        if (c == cadre::Chargement::termine)
            bandeau_charge(appli, etat);
    };
    auto bandeau = appli.creer_fenetre(std::move(b));
    if (!bandeau)
        return echec(bandeau.error());
    controle::placer_fenetre(*bandeau, rectangle_bandeau(ecran->rect, ecran->echelle));

    try {
        std::thread(veiller, appli, etat, generation).detach();
    } catch (const std::system_error& e) {
        return echec(e.what());
    }
    return true;
}

std::expected<void, std::string> vitre_dessiner(const cadre::Application& appli, const json& message)
{
    auto verifie = message_verifie(message);
    if (!verifie)
        return std::unexpected(std::string("message refusé"));
    const std::string script = script_vitre(*verifie);
    const bool trait = (*verifie)["type"] == "trait";
    auto etat = etat_de(appli);
    bool prete = false, montrer_bandeau = false;
    {
        auto d = etat->donnees.verrouiller();
        if (!d->ouverte)
            return {};
        const auto maintenant = std::chrono::steady_clock::now();
        d->dernier_signe = maintenant;
        if (trait) {
            d->dernier_trait = maintenant;
            if ((*verifie)["epingle"] == true)
                d->epingle = true;
            if (d->bandeau_charge && !d->bandeau_visible) {
                d->bandeau_visible = true;
                montrer_bandeau = true;
            }
        } else {
            d->epingle = false;
        }
        prete = d->page_prete;
        if (!prete && d->file.size() < FILE_MAX)
            d->file.push_back(script);
    }
    if (prete) {
        evaluer_dans(appli, LABEL_VITRE, script);
        if (montrer_bandeau)
            montrer(appli, LABEL_BANDEAU, true);
    }
    return {};
}

bool vitre_vivant(const cadre::Application& appli)
{
    auto etat = etat_de(appli);
    auto d = etat->donnees.verrouiller();
    if (d->ouverte)
        d->dernier_signe = std::chrono::steady_clock::now();
    return d->ouverte;
}

void vitre_tout_fermer(const cadre::Application& appli)
{
    auto etat = etat_de(appli);
    if (!etat)
        return;
    {
        auto d = etat->donnees.verrouiller();
        const auto generation = d->generation + 1;
        *d = DonneesVitre{};
        d->generation = generation;
    }
    fermer_fenetre(appli, LABEL_VITRE);
    fermer_fenetre(appli, LABEL_BANDEAU);
}

std::expected<void, std::string> vitre_bandeau_action(const cadre::Application& appli, const std::string& action)
{
    if (action == "arret") {
        vitre_tout_fermer(appli);
        evenement_principale(appli, "arret");
        return {};
    }
    if (action == "efface") {
        evaluer_dans(appli, LABEL_VITRE, script_vitre(json{{"type", "efface"}}));
        etat_de(appli)->donnees.verrouiller()->epingle = false;
        evenement_principale(appli, "efface");
        return {};
    }
    return std::unexpected(std::string("action inconnue"));
}

} // namespace zizuze::vitre
