// Windows by label: their build options, the operations owners call on them, and the
// handle through which any thread reaches one (the work itself runs on the main thread).
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace zizuze::cadre {

namespace detail {
struct Noyau;
}
class Application;

enum class Theme { clair, sombre, systeme };

struct Taille {
    double largeur = 0, hauteur = 0;
    bool operator==(const Taille&) const = default;
};
struct Position {
    double x = 0, y = 0;
    bool operator==(const Position&) const = default;
};

enum class Chargement { commence, termine };

// A main-frame load that failed before its page was shown (no server, unknown host, TLS,
// time-out). Loads the engine stopped itself (cancelled, refused by policy, handed to a
// download) are never reported.
struct EchecChargement {
    std::string url;     // the failed address; empty when the engine did not give it
    std::string domaine; // the engine's error domain and code, for the logs
    int code = 0;
    std::string message;
};

// One display as the system lays it out: its place and size, the part that panels leave
// free, and its scale factor.
struct Ecran {
    Position position;
    Taille taille;
    Position zone_position;
    Taille zone_travail;
    double echelle = 1;
    bool principal = false;
};

struct OptionsFenetre {
    std::string label;
    // The content: an external address, or with page_propre the path of an embedded page.
    std::string url;
    bool page_propre = false;
    std::string titre;
    std::optional<Taille> taille;
    std::optional<Taille> taille_min;
    std::optional<Taille> taille_max;
    std::optional<Position> position;
    bool centree = false;
    bool visible = true;
    bool redimensionnable = true;
    bool decoree = true;
    bool focus = true;
    bool toujours_devant = false;
    // A question of the program: kept above every other window of the program, even those
    // kept above others and raised by a click (a dialog of the program's window group).
    bool au_dessus_du_programme = false;
    // Takes the keyboard focus as it opens, even when the user's last gesture went to another
    // program or to none (a question asked from the status icon, a signal, a timer).
    bool prendre_focus = false;
    bool tous_les_bureaux = false; // shown on every workspace
    bool transparente = false;
    // Outside the window manager (override-redirect on X11): never framed, focused, moved or
    // restacked by it, above the windows it manages. For windows laid over the screen that let
    // clicks through, whose frame would otherwise catch the clicks, and for their banners.
    bool hors_gestionnaire = false;
    bool dans_barre_des_taches = true;
    bool plein_ecran = false;
    bool glisser_deposer = true;  // the framework's own file-drop handling
    std::optional<Theme> theme;
    std::optional<std::uint32_t> couleur_fond; // 0xRRGGBB, opaque: window and webview before the page paints
    std::vector<std::string> scripts; // extra start scripts, after the plug-ins' ones

    // Page handlers; all run on the main thread.
    std::function<bool(const std::string& url)> navigation;         // false cancels
    std::function<void(const std::string& url)> nouvelle_fenetre;   // the new window is always refused
    // With it, a page's new window (window.open) is put to the owner first: options give a
    // window whose page the opener scripts (it shares the opener's web process); none
    // refuses it, and the owner does what a refusal means. The size and the place the page
    // asked for (window.open's features) hold where the options give none.
    std::function<std::optional<OptionsFenetre>(const std::string& url)> fenetre_liee;
    std::function<void(Chargement, const std::string& url)> chargement;
    std::function<void(const std::string& titre)> titre_change;
};

// A window laid over the screen on a page of the program: hidden until placed, borderless,
// transparent, outside the window manager and above the windows it manages, out of the task
// bar. Of two, the one shown last lies above. Left resizable for the framework so that
// placing it can size it; without decorations the user has nothing to resize it with.
inline OptionsFenetre options_superposee(std::string label, std::string page)
{
    OptionsFenetre o;
    o.label = std::move(label);
    o.url = std::move(page);
    o.page_propre = true;
    o.titre = "ZIZUZE";
    o.visible = false;
    o.transparente = true;
    o.decoree = false;
    o.redimensionnable = true;
    o.toujours_devant = true;
    o.hors_gestionnaire = true;
    o.dans_barre_des_taches = false;
    o.glisser_deposer = false;
    return o;
}

namespace op {
struct Montrer {};
struct Cacher {};
struct Focus {};
struct Reduire {};
struct Restaurer {};   // un-minimise
struct Maximiser {};
struct Demaximiser {};
struct PleinEcran { bool actif; };
struct Titre { std::string texte; };
struct Redimensionner { Taille taille; };
struct Deplacer { Position position; };
struct Centrer {};
struct ToujoursDevant { bool actif; };
struct ChoisirTheme { std::optional<Theme> theme; }; // none: follow the system
struct ProtegerContenu { bool actif; };
struct Naviguer { std::string url; };
struct Recharger {};
struct Fermer {};      // as the user's close: asks the close handlers first
struct Detruire {};    // closes without asking
struct Attention { bool critique; };
struct Badge { std::optional<std::int64_t> nombre; };
struct IgnorerCurseur { bool actif; };
struct Decorations { bool actif; };
struct Glisser {};     // start moving the window with the pointer
struct Redimensionnable { bool actif; };
// Drags these files (absolute paths) out of the window, from the pointer, as a text/uri-list.
struct GlisserFichiers { std::vector<std::string> chemins; };
} // namespace op

using OperationFenetre =
    std::variant<op::Montrer, op::Cacher, op::Focus, op::Reduire, op::Restaurer, op::Maximiser, op::Demaximiser,
                 op::PleinEcran, op::Titre, op::Redimensionner, op::Deplacer, op::Centrer, op::ToujoursDevant,
                 op::ChoisirTheme, op::ProtegerContenu, op::Naviguer, op::Recharger, op::Fermer, op::Detruire,
                 op::Attention, op::Badge, op::IgnorerCurseur, op::Decorations, op::Glisser, op::Redimensionnable, op::GlisserFichiers>;

struct EtatFenetre {
    bool visible = false;
    bool focus = false;
    bool reduite = false;
    bool maximisee = false;
    bool plein_ecran = false;
    bool decoree = true;
    Taille taille;
    Position position;
    std::string url;
    std::string titre;
};

struct EvenementFenetre {
    enum class Sorte { fermeture_demandee, detruite, focus, deplacee, redimensionnee };
    EvenementFenetre(Sorte s, std::string l) : sorte(s), label(std::move(l)) {}
    Sorte sorte;
    std::string label;
    bool focus = false; // sorte focus

    void empecher() { empeche_ = true; }
    bool empeche() const { return empeche_; }

private:
    bool empeche_ = false;
};

// A window by label. Any thread may use it; operations run on the main thread, and a
// window that no longer exists answers an error.
class Fenetre {
public:
    Fenetre(std::shared_ptr<detail::Noyau> noyau, std::string label);

    const std::string& label() const { return label_; }
    Application appli() const;

    std::expected<void, std::string> appliquer(OperationFenetre o) const;
    std::expected<void, std::string> montrer() const { return appliquer(op::Montrer{}); }
    std::expected<void, std::string> cacher() const { return appliquer(op::Cacher{}); }
    std::expected<void, std::string> focus() const { return appliquer(op::Focus{}); }
    std::expected<void, std::string> restaurer() const { return appliquer(op::Restaurer{}); }
    std::expected<void, std::string> fermer() const { return appliquer(op::Fermer{}); }
    std::expected<void, std::string> detruire() const { return appliquer(op::Detruire{}); }
    std::expected<void, std::string> theme(std::optional<Theme> t) const { return appliquer(op::ChoisirTheme{t}); }
    std::expected<void, std::string> proteger_contenu(bool actif) const { return appliquer(op::ProtegerContenu{actif}); }

    std::expected<EtatFenetre, std::string> etat() const;
    std::expected<bool, std::string> a_le_focus() const;
    std::expected<bool, std::string> est_visible() const;

    // Runs script in the window's top document.
    std::expected<void, std::string> evaluer(const std::string& script) const;
    // Dispatches the DOM event "zizuze:<nom>" on window, detail JSON-serialised.
    std::expected<void, std::string> emettre(const std::string& nom, const nlohmann::json& detail) const;

    // Handler of this window's events (close request, focus...), after the app-wide ones.
    void sur_evenement(std::function<void(EvenementFenetre&)> gestionnaire) const;
    // Watches the window's failed loads (main thread); replaces an earlier watch. While a
    // watch is in place the engine shows no error page of its own. An error when the window
    // is gone or the main thread cannot be reached.
    std::expected<void, std::string> sur_echec_chargement(std::function<void(const EchecChargement&)> gestionnaire) const;

private:
    std::shared_ptr<detail::Noyau> noyau_;
    std::string label_;
};

} // namespace zizuze::cadre
