#include "controle/fenetres.hpp"

#include <cmath>
#include <cstdio>
#include <limits>
#include <thread>

#include <nlohmann/json.hpp>

#include "cadre/application.hpp"
#include "cadre/pont.hpp"
#include "controle/ecrans.hpp"
#include "controle/session.hpp"

namespace zizuze::controle {

namespace {

std::uint32_t arrondi_u32(double v)
{
    if (!(v > 0))
        return 0;
    double r = std::round(v);
    return r >= 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(r);
}

std::int32_t arrondi_i32(double v)
{
    if (std::isnan(v))
        return 0;
    double r = std::clamp(std::round(v), double(std::numeric_limits<std::int32_t>::min()),
                          double(std::numeric_limits<std::int32_t>::max()));
    return static_cast<std::int32_t>(r);
}

cadre::OptionsFenetre options(const char* label)
{
    auto o = cadre::options_superposee(label, "cadre.html");
    o.focus = false;
    return o;
}

// A window that is gone, hidden or minimised; a query that fails counts as fine.
bool fenetre_en_defaut(const cadre::Application& appli, const char* label)
{
    auto f = appli.fenetre(label);
    if (!f)
        return true;
    auto e = f->etat();
    if (!e)
        return false;
    return !e->visible || e->reduite;
}

} // namespace

Rect banniere(const Rect& zone, double echelle)
{
    double s = std::isfinite(echelle) && echelle > 0 ? echelle : 1;
    std::uint32_t l = std::min(zone.l, arrondi_u32(640 * s));
    std::uint32_t h = std::min(zone.h, arrondi_u32(56 * s));
    std::int64_t x = std::int64_t(zone.x) + (std::int64_t(zone.l) - l) / 2;
    std::int64_t y = std::int64_t(zone.y) + arrondi_i32(10 * s);
    return Rect{static_cast<std::int32_t>(x), static_cast<std::int32_t>(std::clamp<std::int64_t>(
                                                  y, std::numeric_limits<std::int32_t>::min(),
                                                  std::numeric_limits<std::int32_t>::max())),
                l, h};
}

void ajuster_zone_protegee(const cadre::Fenetre& bandeau, const Rect& r, double echelle)
{
    auto e = bandeau.etat();
    if (!e || e->taille.largeur <= 0 || e->taille.hauteur <= 0) {
        poser_zone_protegee(r, echelle);
        return;
    }
    double gauche = std::min<double>(r.x, e->position.x), haut = std::min<double>(r.y, e->position.y);
    double droite = std::max<double>(double(r.x) + r.l, e->position.x + e->taille.largeur);
    double bas = std::max<double>(double(r.y) + r.h, e->position.y + e->taille.hauteur);
    poser_zone_protegee(Rect{arrondi_i32(gauche), arrondi_i32(haut), arrondi_u32(droite - gauche),
                             arrondi_u32(bas - haut)},
                        echelle);
}

std::expected<void, std::string> creer_fenetres_controle(const cadre::Application& appli, const Rect& zone,
                                                         double echelle, const nlohmann::json& textes)
{
    auto cadre_f = appli.creer_fenetre(options(LABEL_CADRE));
    if (!cadre_f)
        return std::unexpected(cadre_f.error());
    (void)cadre_f->proteger_contenu(true);
    placer_fenetre(*cadre_f, zone);
    (void)cadre_f->appliquer(cadre::op::IgnorerCurseur{true});
    if (auto m = cadre_f->montrer(); !m)
        return std::unexpected(m.error());
    (void)cadre_f->appliquer(cadre::op::IgnorerCurseur{true});

    auto o = options(LABEL_BANDEAU);
    o.focus = true;
    o.scripts.push_back("window.__ZIZUZE_CADRE_BANDEAU__ = true;");
    std::string script = "window.cadreTextes&&window.cadreTextes(" + textes.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + ")";
    o.chargement = [appli, script](cadre::Chargement c, const std::string&) {
        if (c != cadre::Chargement::termine)
            return;
        if (auto b = appli.fenetre(LABEL_BANDEAU))
            (void)b->evaluer(script);
    };
    auto bandeau = appli.creer_fenetre(std::move(o));
    if (!bandeau)
        return std::unexpected(bandeau.error());
    (void)bandeau->proteger_contenu(true);
    Rect r = banniere(zone, echelle);
    placer_fenetre(*bandeau, r);
    poser_zone_protegee(r, echelle);
    if (auto m = bandeau->montrer(); !m)
        return std::unexpected(m.error());
    ajuster_zone_protegee(*bandeau, r, echelle);
    return {};
}

void detruire_fenetres_controle(const cadre::Application& appli)
{
    for (const char* l : {LABEL_CADRE, LABEL_BANDEAU})
        if (auto f = appli.fenetre(l))
            (void)f->detruire();
}

void dire_a_la_principale(const cadre::Application& appli, const std::string& script)
{
    if (auto f = appli.fenetre("main"))
        (void)f->evaluer(script);
}

void surveiller_cadre(cadre::Application appli, std::uint64_t numero)
{
    using namespace std::chrono_literals;
    auto etat = appli.etat<EtatControle>();
    if (!etat)
        return;
    std::uint32_t tic = 0;
    for (;;) {
        std::this_thread::sleep_for(50ms);
        ++tic;
        if (tic % 10 == 0)
            for (const char* l : {LABEL_CADRE, LABEL_BANDEAU})
                if (fenetre_en_defaut(appli, l)) {
                    bool courante = false;
                    {
                        auto g = etat->session.verrouiller();
                        courante = !g.empoisonne() && *g && etat->generation.load() == numero;
                    }
                    if (courante) {
                        dire_a_la_principale(appli, "window.controleArretLocal&&window.controleArretLocal()");
                        terminer_prise_en_main(appli, "cadre ou bandeau masqué");
                    }
                    return;
                }
        std::optional<Monotone::time_point> signe;
        {
            auto g = etat->session.verrouiller();
            if (g.empoisonne() || !*g || etat->generation.load() != numero)
                return;
            signe = (*g)->dernier_signe;
        }
        if (auto perdue = prendre_fin_portail()) {
            // The portal or PipeWire gone: not the local user's doing, and the page is told why.
            dire_a_la_principale(appli, cadre::script_evenement("controle", nlohmann::json{{"fin", true}, {"raison", *perdue}}));
            terminer_prise_en_main(appli, "session du portail perdue : " + *perdue);
            return;
        }
        if (reprise_locale.load()) {
            std::fputs("[controle] l'utilisateur a repris la main : arrêt\n", stderr);
            dire_a_la_principale(appli, "window.controleRepriseLocale&&window.controleRepriseLocale()");
            terminer_prise_en_main(appli, "reprise locale (crochet)");
            return;
        }
        if (!signe || Monotone::now() - *signe > 4s) {
            std::fputs("[controle] plus de signe de vie de la page : arrêt\n", stderr);
            terminer_prise_en_main(appli, "silence page > 4s");
            return;
        }
    }
}

} // namespace zizuze::controle
