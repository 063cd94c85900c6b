#include "controle/saisie_portail.hpp"

#include <cmath>
#include <mutex>
#include <optional>
#include <set>
#include <unordered_set>

#include <xkbcommon/xkbcommon.h>

#include <fmt/format.h>

#include "capture_native/ecran_portail.hpp"
#include "capture_native/portail.hpp"
#include "capture_native/sorties_wayland.hpp"
#include "controle/saisie_x11.hpp"
#include "coquille/dossiers_appli.hpp"
#include "coquille/texte.hpp"

namespace zizuze::controle {

namespace cn = capture_native;

namespace {

// Linux input codes (linux/input-event-codes.h).
enum : int { BTN_GAUCHE = 0x110, BTN_DROIT = 0x111, BTN_MILIEU = 0x112 };

struct EtatSaisiePortail {
    std::mutex verrou;
    std::set<int> boutons, touches; // held, to be released at the end
    std::set<std::uint32_t> symboles;
    // The characters the compositor's keymap can type, read on the first character of a
    // session (none known: nothing is reported).
    std::optional<std::optional<std::unordered_set<char32_t>>> caracteres;
};
EtatSaisiePortail etat_portail;

void journal_saisie(std::string_view m)
{
    coquille::journal_diagnostic(m);
}

// The stream the zone lies on (its centre), else the first one.
std::optional<cn::FluxPortail> flux_de_zone(const cn::OuverturePortail& o, const Rect& z)
{
    if (o.flux.empty())
        return std::nullopt;
    const double cx = z.x + z.l / 2.0, cy = z.y + z.h / 2.0;
    for (const auto& f : o.flux)
        if (cx >= f.x && cx < f.x + double(f.largeur) && cy >= f.y && cy < f.y + double(f.hauteur))
            return f;
    return o.flux.front();
}

void envoyer_geste(cn::SessionPortail& s, const cn::EntreePortail& e)
{
    if (auto r = cn::envoyer_entree_portail(s, e); !r)
        journal_saisie(fmt::format("prise en main Wayland : geste refusé par le portail : {}", r.error()));
}

void envoyer_symbole(cn::SessionPortail& s, std::uint32_t sym, bool bas)
{
    // By keysym: the compositor finds the key of its current layout itself.
    cn::EntreePortail e;
    e.sorte = cn::EntreePortail::Sorte::symbole;
    e.code = static_cast<std::int32_t>(sym);
    e.valeur = bas ? 1 : 0;
    envoyer_geste(s, e);
}

// What the compositor's own keymap types (its first layout, every level): the keysyms it
// finds a key for. XWayland's keymap is only a stand-in where the compositor's cannot be read:
// they can differ (the compositor types what its own has).
std::optional<std::unordered_set<char32_t>> caracteres_du_compositeur()
{
    auto texte = cn::clavier_wayland();
    if (!texte) {
        journal_saisie(fmt::format("prise en main Wayland : disposition du compositeur illisible ({}) : celle "
                                   "d'XWayland à sa place",
                                   texte.error()));
        auto x = lire_disposition_clavier();
        if (!x)
            return std::nullopt;
        std::unordered_set<char32_t> r;
        for (const auto& [c, t] : *x)
            r.insert(c);
        return r;
    }
    std::optional<std::unordered_set<char32_t>> r;
    xkb_context* ctx = xkb_context_new(xkb_context_flags(XKB_CONTEXT_NO_DEFAULT_INCLUDES | XKB_CONTEXT_NO_ENVIRONMENT_NAMES));
    xkb_keymap* carte = ctx ? xkb_keymap_new_from_string(ctx, texte->c_str(), XKB_KEYMAP_FORMAT_TEXT_V1,
                                                         XKB_KEYMAP_COMPILE_NO_FLAGS)
                            : nullptr;
    if (carte) {
        std::unordered_set<char32_t> t;
        for (xkb_keycode_t k = xkb_keymap_min_keycode(carte); k <= xkb_keymap_max_keycode(carte); ++k) {
            if (xkb_keymap_num_layouts_for_key(carte, k) == 0)
                continue;
            for (xkb_level_index_t n = 0; n < xkb_keymap_num_levels_for_key(carte, k, 0); ++n) {
                const xkb_keysym_t* syms = nullptr;
                const int nb = xkb_keymap_key_get_syms_by_level(carte, k, 0, n, &syms);
                for (int i = 0; i < nb; ++i)
                    if (std::uint32_t u = xkb_keysym_to_utf32(syms[i]); u >= 0x20)
                        t.insert(static_cast<char32_t>(u));
            }
        }
        journal_saisie(fmt::format("prise en main Wayland : disposition du compositeur lue ({} caractères)", t.size()));
        r = std::move(t);
    } else
        journal_saisie("prise en main Wayland : disposition du compositeur illisible (XKB)");
    if (carte)
        xkb_keymap_unref(carte);
    if (ctx)
        xkb_context_unref(ctx);
    return r;
}

// A character the compositor's keymap has no key for: it would drop its keysym unseen. Told
// each time it is sent.
void verifier_disposition(char32_t c, std::u32string& hors_disposition)
{
    if (!etat_portail.caracteres)
        etat_portail.caracteres = caracteres_du_compositeur();
    const auto& d = *etat_portail.caracteres;
    if (!d || d->contains(c) || c < 0x20)
        return;
    std::string u8;
    coquille::ajouter_utf8(u8, c);
    journal_saisie(fmt::format("prise en main Wayland : « {} » (U+{:04X}) absent de la disposition du clavier : "
                               "le bureau ne saura pas le taper",
                               u8, static_cast<std::uint32_t>(c)));
    hors_disposition.push_back(c);
}

} // namespace

int code_touche_portail(const ToucheNommee& t)
{
    switch (t.touche) {
    case Touche::entree: return 28;
    case Touche::tab: return 15;
    case Touche::echap: return 1;
    case Touche::retour: return 14;
    case Touche::suppr: return 111;
    case Touche::espace: return 57;
    case Touche::haut: return 103;
    case Touche::bas: return 108;
    case Touche::gauche: return 105;
    case Touche::droite: return 106;
    case Touche::debut: return 102;
    case Touche::fin: return 107;
    case Touche::page_prec: return 104;
    case Touche::page_suiv: return 109;
    case Touche::ctrl: return 29;
    case Touche::alt: return 56;
    case Touche::maj: return 42;
    case Touche::windows: return 125;
    case Touche::fonction:
        if (t.numero >= 1 && t.numero <= 10)
            return 58 + t.numero;
        if (t.numero == 11)
            return 87;
        if (t.numero == 12)
            return 88;
        return 0;
    }
    return 0;
}

SaisiePortail ouvrir_saisie_portail(std::string& raison, bool fenetre)
{
    fermer_saisie_portail();
    (void)prendre_fin_portail(); // an earlier session's loss is not this one's
    if (!cn::portail_disponible(true)) {
        raison = "pas de portail de prise en main sur ce bureau";
        journal_saisie(fmt::format("prise en main Wayland : {} : gestes impossibles", raison));
        return SaisiePortail::absente;
    }
    // PipeWire first: the user would be asked to consent to a session whose screens cannot come.
    if (auto pw = cn::pipewire_pour_le_portail(); !pw) {
        raison = pw.error();
        journal_saisie(fmt::format("prise en main Wayland : {}", raison));
        return SaisiePortail::impossible;
    }
    auto o = cn::ouvrir_session_portail({.telecommande = true, .fenetre = fenetre});
    if (!o) {
        raison = o.error().texte;
        if (o.error().indisponible) {
            journal_saisie(fmt::format("prise en main Wayland : {} : gestes impossibles", raison));
            return SaisiePortail::absente;
        }
        return SaisiePortail::refusee;
    }
    // The user ending the portal's session is the local take-back; the portal or PipeWire
    // going away is not, and the page hears which.
    cn::a_la_fermeture_portail(*o->session, [](bool portail_parti) {
        if (!session_armee.load())
            return;
        std::optional<std::string> cause;
        if (portail_parti)
            cause = "portail de prise en main disparu";
        else if (auto pw = cn::pipewire_pour_le_portail(); !pw)
            cause = pw.error();
        if (cause) {
            journal_saisie(fmt::format("prise en main Wayland : session du portail perdue : {}", *cause));
            poser_fin_portail(*cause);
            return;
        }
        if (!reprise_signalee.exchange(true))
            journal_saisie("REPRISE : session du portail fermée par l'utilisateur");
        reprise_locale.store(true);
    });
    cn::poser_session_prise_en_main(std::move(*o));
    return SaisiePortail::ouverte;
}

bool injecter_entree_portail(const EntreePilote& geste, const Rect& zone, std::u32string& hors_disposition)
{
    auto o = cn::session_prise_en_main();
    if (!o || !o->session || !cn::session_portail_ouverte(*o->session))
        return false;
    auto& s = *o->session;
    auto flux = flux_de_zone(*o, zone);
    std::lock_guard l(etat_portail.verrou);
    std::visit(
        [&](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            cn::EntreePortail e;
            if constexpr (std::is_same_v<T, geste::Souris>) {
                if (!flux)
                    return;
                e.sorte = cn::EntreePortail::Sorte::position;
                e.flux = flux->noeud;
                // The zone in desktop pixels, the position in the stream's own.
                e.x = zone.x + x.x * std::max<double>(double(zone.l) - 1, 0) - flux->x;
                e.y = zone.y + x.y * std::max<double>(double(zone.h) - 1, 0) - flux->y;
                envoyer_geste(s, e);
            } else if constexpr (std::is_same_v<T, geste::Bouton>) {
                const int code = x.bouton == 0 ? BTN_GAUCHE : x.bouton == 1 ? BTN_DROIT : BTN_MILIEU;
                e.sorte = cn::EntreePortail::Sorte::bouton;
                e.code = code;
                e.valeur = x.bas ? 1 : 0;
                if (x.bas)
                    etat_portail.boutons.insert(code);
                else
                    etat_portail.boutons.erase(code);
                envoyer_geste(s, e);
            } else if constexpr (std::is_same_v<T, geste::Molette>) {
                // Wheel steps: positive down and right here, up (and right) from the page.
                e.sorte = cn::EntreePortail::Sorte::molette_crans;
                if (x.v != 0) {
                    e.code = 0;
                    e.valeur = -x.v;
                    envoyer_geste(s, e);
                }
                if (x.h != 0) {
                    e.code = 1;
                    e.valeur = x.h;
                    envoyer_geste(s, e);
                }
            } else if constexpr (std::is_same_v<T, geste::Touche>) {
                const int code = code_touche_portail(x.touche);
                if (!code)
                    return;
                e.sorte = cn::EntreePortail::Sorte::touche;
                e.code = code;
                e.valeur = x.bas ? 1 : 0;
                if (x.bas)
                    etat_portail.touches.insert(code);
                else
                    etat_portail.touches.erase(code);
                envoyer_geste(s, e);
            } else if constexpr (std::is_same_v<T, geste::ToucheCar>) {
                const std::uint32_t sym = xkb_utf32_to_keysym(static_cast<std::uint32_t>(x.car));
                if (!sym)
                    return;
                if (x.bas)
                    verifier_disposition(x.car, hors_disposition);
                if (x.bas)
                    etat_portail.symboles.insert(sym);
                else
                    etat_portail.symboles.erase(sym);
                envoyer_symbole(s, sym, x.bas);
            } else if constexpr (std::is_same_v<T, geste::Texte>) {
                for (char32_t c : x.texte) {
                    const std::uint32_t sym = xkb_utf32_to_keysym(static_cast<std::uint32_t>(c));
                    if (!sym)
                        continue;
                    verifier_disposition(c, hors_disposition);
                    envoyer_symbole(s, sym, true);
                    envoyer_symbole(s, sym, false);
                }
            }
        },
        geste);
    return true;
}

void fermer_saisie_portail()
{
    auto o = cn::session_prise_en_main();
    if (o && o->session && cn::session_portail_ouverte(*o->session)) {
        std::lock_guard l(etat_portail.verrou);
        for (int b : etat_portail.boutons)
            envoyer_geste(*o->session, {cn::EntreePortail::Sorte::bouton, 0, 0, 0, b, 0});
        for (int t : etat_portail.touches)
            envoyer_geste(*o->session, {cn::EntreePortail::Sorte::touche, 0, 0, 0, t, 0});
        for (std::uint32_t y : etat_portail.symboles)
            envoyer_symbole(*o->session, y, false);
    }
    {
        std::lock_guard l(etat_portail.verrou);
        etat_portail.boutons.clear();
        etat_portail.touches.clear();
        etat_portail.symboles.clear();
        etat_portail.caracteres.reset();
    }
    cn::poser_session_prise_en_main(std::nullopt);
}

} // namespace zizuze::controle
