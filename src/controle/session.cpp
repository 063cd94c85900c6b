#include "controle/session.hpp"
#include "partage/autorisations.hpp"

#include <limits>
#include <mutex>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cadre/aiguillage.hpp"
#include "cadre/application.hpp"
#include "cadre/pont.hpp"
#include "capture_native/ecran_portail.hpp"
#include "capture_native/portail.hpp"
#include "capture_native/ecran_x11.hpp"
#include "capture_native/etat.hpp"
#include "capture_native/session.hpp"
#include "controle/confirmation.hpp"
#include "controle/crochets.hpp"
#include "controle/entree.hpp"
#include "controle/fenetres.hpp"
#include "controle/saisie_portail.hpp"
#include "controle/saisie_x11.hpp"
#include "coquille/dossiers_appli.hpp"
#include "coquille/systeme.hpp"
#include "coquille/texte.hpp"
#include "coquille/texte_dialogue.hpp"
#include "plateforme/fil.hpp"

namespace zizuze::controle {

using json = nlohmann::json;

namespace {

std::string texte_ou_point(const json& cible, const char* cle)
{
    if (!cible.is_object())
        return "?";
    auto it = cible.find(cle);
    return it != cible.end() && it->is_string() ? it->get<std::string>() : std::string("?");
}

std::int64_t entier_ou_zero(const json& cible, const char* cle)
{
    if (!cible.is_object())
        return 0;
    auto it = cible.find(cle);
    if (it == cible.end())
        return 0;
    if (it->is_number_unsigned())
        return it->get<std::uint64_t>() <= std::uint64_t(std::numeric_limits<std::int64_t>::max())
                   ? static_cast<std::int64_t>(it->get<std::uint64_t>())
                   : 0;
    if (it->is_number_integer())
        return it->get<std::int64_t>();
    return 0;
}

// The local user's own yes, asked once per session; the page's consent alone arms nothing.
// The local user's answer; a question that could not be shown counts as a no, with its reason.
std::expected<bool, std::string> confirmation_locale(const cadre::Application& appli, const std::string& origine,
                                                     const std::string& message)
{
    auto d = question_confirmation(coquille::langue_systeme(), origine, message);
    auto r = appli.dialogue_bloquant(std::move(d));
    if (!r)
        return std::unexpected(r.error());
    return r->accepte;
}

std::mutex confirmation_m; // one question on screen at a time

// How long the watchers may still take once the local user said yes (their thread started
// before the question).
constexpr std::chrono::seconds ATTENTE_CROCHETS{10};

} // namespace

std::string texte_de_cadre(const json& textes, const char* cle, std::size_t n)
{
    if (!textes.is_object())
        return {};
    auto it = textes.find(cle);
    if (it == textes.end() || !it->is_string())
        return {};
    const std::string& t = it->get_ref<const std::string&>();
    std::string r;
    std::size_t gardes = 0;
    for (std::size_t i = 0; i < t.size() && gardes < n;) {
        auto c = static_cast<unsigned char>(t[i]);
        std::size_t l = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : 4;
        l = std::min(l, t.size() - i);
        char32_t cp = l == 1 ? c : l == 2 ? (c & 0x1F) : l == 3 ? (c & 0x0F) : (c & 0x07);
        for (std::size_t k = 1; k < l; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(t[i + k]) & 0x3F);
        bool retire = cp < 0x20 || (cp >= 0x7F && cp <= 0x9F) || cp == 0x2028 || cp == 0x2029;
        if (!retire) {
            r.append(t, i, l);
            ++gardes;
        }
        i += l;
    }
    return r;
}

std::optional<EcranChoisi> choisir_zone(const json& cible)
{
    std::optional<EcranChoisi> e;
    auto surface = cible.is_object() ? cible.find("surface") : cible.end();
    if (cible.is_object() && surface != cible.end() && surface->is_string() && *surface == "natif")
        e = ecran_de_la_capture(cible);
    else
        e = ecran_du_partage(lire_cible(cible));
    if (e) {
        coquille::journal_diagnostic(fmt::format("zone reconnue : {} échelle {}", texte_rect(e->rect), e->echelle));
        return e;
    }
    auto ecrans = capture_native::ecrans_du_poste();
    if (ecrans && !ecrans->empty()) {
        const auto* p = &ecrans->front();
        for (const auto& s : *ecrans)
            if (s.principal) {
                p = &s;
                break;
            }
        EcranChoisi principal{Rect{p->x_px, p->y_px, p->largeur_px, p->hauteur_px}, 1};
        coquille::journal_diagnostic(
            fmt::format("surface NON reconnue : repli écran principal {}", texte_rect(principal.rect)));
        return principal;
    }
    coquille::journal_diagnostic("surface indéterminée ET pas d'écran principal : contrôle REFUSÉ");
    return std::nullopt;
}

std::expected<bool, std::string> armer_controle(const cadre::Application& appli, const json& cible,
                                                const json& textes, const Armement& a)
{
    auto etat = appli.etat<EtatControle>();
    if (!etat)
        return std::unexpected(std::string("état de la prise en main absent"));
    std::size_t vignette = 0;
    if (cible.is_object())
        if (auto v = cible.find("vignette"); v != cible.end() && v->is_array())
            vignette = v->size();
    coquille::journal_diagnostic(fmt::format("controle_demarrer : surface={} etiquette={} {}x{} vignette={}",
                                             texte_ou_point(cible, "surface"), texte_ou_point(cible, "etiquette"),
                                             entier_ou_zero(cible, "largeur"), entier_ou_zero(cible, "hauteur"),
                                             vignette));

    // The take-back's thread gets ready while the local user reads the question.
    lancer_crochets();
    std::unique_lock question(confirmation_m);
    bool deja = false;
    {
        auto g = etat->session.verrouiller();
        deja = !g.empoisonne() && *g;
    }
    // The page knows a refusal by this code alone, whatever the reason here.
    if (!deja) {
        // The page's own words: the question cleans them for a dialog (its line ends become
        // spaces), where the banner drops them.
        std::string message;
        if (auto it = textes.is_object() ? textes.find("texte") : textes.end(); it != textes.end() && it->is_string())
            message = it->get<std::string>();
        auto oui = confirmation_locale(appli, a.origine, message);
        if (!oui) {
            coquille::journal_diagnostic(fmt::format("contrôle REFUSÉ : question de consentement impossible ({})",
                                                     oui.error()));
            return std::unexpected(std::string("accessibilite"));
        }
        if (!*oui) {
            coquille::journal_diagnostic("contrôle REFUSÉ par l'utilisateur de ce PC (« Refuser »)");
            return std::unexpected(std::string("accessibilite"));
        }
    }
    question.unlock();

    // The local user can always take control back: no session without the watchers of the
    // local mouse and keyboard, whatever the load keeps their thread from.
    if (!deja) {
        auto c = armer_crochets(std::chrono::steady_clock::now() + ATTENTE_CROCHETS);
        if (!c) {
            coquille::journal_diagnostic(fmt::format("contrôle REFUSÉ : reprise locale impossible ({})", c.error()));
            return std::unexpected(std::string("accessibilite"));
        }
        coquille::journal_diagnostic("reprise locale prête : crochets souris et clavier posés");
    }

    // Wayland: pointer and keyboard go through the portal, which asks its own consent (or
    // takes its restore token); its screens then give the zone.
    // A desktop without it still shares its screen; the page hears that gestures cannot go.
    const bool fenetre = texte_ou_point(cible, "surface") == "window";
    std::optional<std::string> sans_gestes;
    if (!deja && capture_native::session_wayland()) {
        std::string raison;
        const auto saisie = ouvrir_saisie_portail(raison, fenetre);
        if (saisie == SaisiePortail::refusee) {
            coquille::journal_diagnostic(fmt::format("contrôle REFUSÉ : portail de prise en main : {}", raison));
            return std::unexpected(std::string("accessibilite"));
        }
        if (saisie == SaisiePortail::impossible) {
            coquille::journal_diagnostic(fmt::format("contrôle IMPOSSIBLE : {}", raison));
            return std::unexpected(raison);
        }
        if (saisie == SaisiePortail::absente)
            sans_gestes = raison;
    }

    auto zone = choisir_zone(cible);
    if (!zone)
        return false;
    // Our own windows stay guarded whatever the page asks: the banner-only guard is never granted.
    Garde demandee = Garde::Complete;
    if (a.garde && *a.garde == "bandeau")
        coquille::journal_diagnostic("garde « bandeau » demandée : garde complète maintenue");

    std::uint64_t numero = 0;
    {
        auto g = etat->session.verrouiller();
        if (g.empoisonne())
            return std::unexpected(std::string("état de la prise en main inutilisable"));
        std::lock_guard lg(garde_globale().verrou);
        auto& garde = garde_globale().garde;
        auto maintenant = Monotone::now();
        const char* message = nullptr;
        if (*g) {
            (*g)->dernier_signe = maintenant;
            if (demandee == Garde::Complete)
                garde.garde = Garde::Complete;
            message = "contrôle déjà armé";
        } else if (deja) {
            // Ended since it was seen armed: a new session needs its own yes and watchers.
            coquille::journal_diagnostic("contrôle REFUSÉ : la session vue armée a pris fin entre-temps");
            return false;
        } else {
            numero = etat->generation.fetch_add(1) + 1;
            auto s = std::make_shared<SessionControle>();
            s->numero = numero;
            s->zone = zone->rect;
            s->echelle = zone->echelle;
            s->fenetre = fenetre && capture_native::session_wayland();
            s->dernier_signe = maintenant;
            *g = std::move(s);
            garde = GardeEntree{};
            garde.garde = demandee;
            message = "contrôle armé";
        }
        coquille::journal_diagnostic(fmt::format("{} : garde {}", message, nom_garde(garde.garde)));
    }
    if (numero == 0)
        return true;

    reprise_locale.store(false);
    // The local user can always take control back: the page cannot turn that off.
    if (!a.reprise_geste.value_or(true))
        coquille::journal_diagnostic("reprise par geste local désactivée par la page : refusé");
    reprise_geste.store(true);
    coquille::journal_diagnostic("reprise par geste local : true");
    session_armee.store(true);
    poser_debut_controle(Monotone::now());
    reprise_signalee.store(false);
    oublier_disposition();
    aviser_controle(AvisControle::arme);
    if (sans_gestes)
        dire_a_la_principale(appli, cadre::script_evenement("controle", json{{"gestes", false}, {"raison", *sans_gestes}}));

    detruire_fenetres_controle(appli);
    json bandeau{{"arreter", texte_de_cadre(textes, "arreter", 30)},
                 {"reprendre", texte_de_cadre(textes, "reprendre", 60)},
                 {"texte", texte_de_cadre(textes, "texte", 120)}};
    if (auto f = creer_fenetres_controle(appli, zone->rect, zone->echelle, bandeau); !f) {
        coquille::journal_diagnostic(fmt::format("cadre IMPOSSIBLE : {} — contrôle refusé", f.error()));
        terminer_prise_en_main(appli, "cadre impossible");
        return false;
    }
    auto fil = plateforme::Fil::lancer("controle-cadre", [appli, numero] { surveiller_cadre(appli, numero); });
    if (!fil) {
        terminer_prise_en_main(appli, "cadre impossible");
        return std::unexpected("surveillance du cadre impossible : " + fil.error());
    }
    fil->detacher();
    coquille::journal_diagnostic(fmt::format("contrôle ARMÉ sur {} (cadre orange posé)", texte_rect(zone->rect)));
    return true;
}

bool signe_de_vie(EtatControle& etat)
{
    bool actif = false;
    {
        auto g = etat.session.verrouiller();
        if (!g.empoisonne() && *g) {
            (*g)->dernier_signe = Monotone::now();
            actif = true;
        }
    }
    if (actif)
        aviser_controle(AvisControle::signe);
    return actif;
}

bool viser(const cadre::Application& appli, const json& cible)
{
    auto etat = appli.etat<EtatControle>();
    if (!etat)
        return false;
    auto e = ecran_de_la_capture(cible);
    if (!e) {
        coquille::journal_diagnostic("controle_viser : écran introuvable, zone inchangée");
        return false;
    }
    {
        auto g = etat->session.verrouiller();
        if (g.empoisonne() || !*g)
            return false;
        (*g)->zone = e->rect;
        (*g)->echelle = e->echelle;
        (*g)->dernier_signe = Monotone::now();
    }
    if (auto f = appli.fenetre(LABEL_CADRE))
        placer_fenetre(*f, e->rect);
    if (auto b = appli.fenetre(LABEL_BANDEAU)) {
        Rect r = banniere(e->rect, e->echelle);
        placer_fenetre(*b, r);
        ajuster_zone_protegee(*b, r, e->echelle);
    }
    coquille::journal_diagnostic(fmt::format("contrôle : écran changé ⇒ {} échelle {}", texte_rect(e->rect), e->echelle));
    return true;
}

void terminer_prise_en_main(const cadre::Application& appli, std::string_view raison)
{
    session_armee.store(false);
    // The end is journalled before the session is dropped: whoever sees the session gone (the
    // page asking whether control lives, then maybe quitting) also finds the end in the
    // journal, while the cleanup below may still be running.
    coquille::journal_diagnostic(fmt::format("contrôle ARRÊTÉ : {}", raison));
    if (auto etat = appli.etat<EtatControle>()) {
        auto g = etat->session.verrouiller();
        g->reset();
        etat->generation.fetch_add(1);
    }
    if (auto capture = appli.etat<capture_native::EtatCaptureNative>()) {
        std::optional<std::uint64_t> pour_controle;
        {
            std::lock_guard l(capture->verrou_session);
            if (capture->session && capture->session->pour_controle)
                pour_controle = capture->session->id;
        }
        if (pour_controle)
            capture_native::arreter_session_capture(*capture, "fin de la prise en main", pour_controle);
    }
    {
        std::lock_guard l(garde_globale().verrou);
        garde_globale().garde = GardeEntree{};
    }
    effacer_zone_protegee();
    if (auto debut = prendre_debut_controle())
        partage::rafraichir_autorisations(*debut);
    relacher_saisie();
    fermer_saisie_portail();
    aviser_controle(AvisControle::fin);
    detruire_fenetres_controle(appli);
}

void brancher_zone_capture()
{
    capture_native::installer_zone_controlee(
        [](cadre::Extraction& x) -> std::expected<capture_native::LectureZoneControlee, std::string> {
            auto etat = x.etat<EtatControle>();
            if (!etat)
                return std::unexpected(etat.error());
            return [etat = *etat]() -> std::optional<capture_native::Zone> {
                auto z = zone_controlee(*etat);
                if (!z)
                    return std::nullopt;
                return capture_native::Zone{z->x, z->y, z->l, z->h, fenetre_controlee(*etat)};
            };
        });
}

} // namespace zizuze::controle
