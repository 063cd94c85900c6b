#include "notes_a_part/fantome.hpp"

#include <chrono>
#include <cstdio>
#include <vector>

#include "cadre/minuterie.hpp"
#include "coquille/fenetres_reservees.hpp"

namespace zizuze::notes_a_part {

namespace {

// The side-note windows the ghost made transparent to the pointer, to be given their input
// back when it ends (from the closing thread too). Never destroyed: the handle must not
// outlive the application at exit.
struct Transparence {
    std::optional<cadre::Application> appli;
    std::vector<std::string> labels;
};

plateforme::Verrou<Transparence>& transparence()
{
    static auto* t = new plateforme::Verrou<Transparence>();
    return *t;
}

// While a note is dragged, the side notes stay in sight but let the pointer through to what
// lies under them, where the note is to be dropped.
void laisser_passer(const cadre::Application& appli)
{
    std::vector<std::string> labels;
    for (const auto& label : appli.fenetres())
        if (note_id_du_libelle(label))
            if (auto f = appli.fenetre(label); f && f->appliquer(cadre::op::IgnorerCurseur{true}))
                labels.push_back(label);
    auto g = transparence().verrouiller();
    g->appli = appli;
    g->labels = std::move(labels);
}

void rendre_la_main()
{
    Transparence t;
    {
        auto g = transparence().verrouiller();
        t = std::exchange(*g, Transparence{});
    }
    if (!t.appli)
        return;
    for (const auto& label : t.labels)
        if (auto f = t.appli->fenetre(label))
            (void)f->appliquer(cadre::op::IgnorerCurseur{false});
}

// A ghost ends by itself when its page stops speaking of it (a crashed or reloaded page never
// says "fin"): this long after its last report.
constexpr std::chrono::seconds FANTOME_SANS_NOUVELLES{30};

std::atomic<std::int64_t>& dernier_signe_ms()
{
    static std::atomic<std::int64_t> t{0};
    return t;
}

std::atomic<std::uint64_t>& generation()
{
    static std::atomic<std::uint64_t> g{0};
    return g;
}

std::int64_t maintenant_ms()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// Watches one ghost, from its first report to its end: a check on the main thread when the
// silence could first reach its bound, put off again while the page keeps reporting.
void veiller(const cadre::Application& appli, std::uint64_t numero, std::chrono::milliseconds delai)
{
    auto r = cadre::sur_fil_principal_apres(appli, delai, [appli, numero] {
        if (generation().load() != numero || !fantome_actif().load())
            return;
        const auto silence = std::chrono::milliseconds(maintenant_ms() - dernier_signe_ms().load());
        if (silence < FANTOME_SANS_NOUVELLES) {
            veiller(appli, numero, std::chrono::duration_cast<std::chrono::milliseconds>(FANTOME_SANS_NOUVELLES) - silence);
            return;
        }
        std::fprintf(stderr, "notes à part : glisser sans nouvelles depuis %llds, fin du fantôme\n",
                     static_cast<long long>(FANTOME_SANS_NOUVELLES.count()));
        fantome_terminer();
    });
    if (!r)
        std::fprintf(stderr, "notes à part : veille du fantôme impossible : %s\n", r.error().c_str());
}

} // namespace

plateforme::Verrou<Fantome>& fantome()
{
    static plateforme::Verrou<Fantome> f;
    return f;
}

std::atomic<bool>& fantome_actif()
{
    static std::atomic<bool> a{false};
    return a;
}

void fantome_terminer()
{
    const bool actif = fantome_actif().exchange(false);
    {
        auto g = fantome().verrouiller();
        g->est_dehors = false;
    }
    if (actif)
        rendre_la_main();
}

void fantome_page_partie()
{
    if (fantome_actif().load())
        std::fprintf(stderr, "notes à part : la page du glisser est partie, fin du fantôme\n");
    fantome_terminer();
}

void note_a_part_fantome(cadre::Appel& appel)
{
    cadre::repondre_avec(appel, [](cadre::Extraction& x) -> std::expected<cadre::ReponseIpc, std::string> {
        auto etat = x.argument<std::string>("etat");
        if (!etat)
            return std::unexpected(etat.error());
        auto couleur = x.optionnel<std::string>("couleur");
        if (!couleur)
            return std::unexpected(couleur.error());
        if (auto e = coquille::exiger_principale(x.requete().fenetre); !e)
            return std::unexpected(e.error());
        if (*etat != "dehors" && *etat != "dedans" && *etat != "fin")
            return std::unexpected("état refusé");
        std::optional<Couleur> teinte = *couleur ? couleur_hex(**couleur) : std::nullopt;
        if (*etat == "fin") {
            fantome_terminer();
        } else {
            {
                auto g = fantome().verrouiller();
                g->est_dehors = *etat == "dehors";
                g->teinte = teinte;
            }
            dernier_signe_ms().store(maintenant_ms());
            if (!fantome_actif().exchange(true)) {
                laisser_passer(x.appli());
                veiller(x.appli(), generation().fetch_add(1) + 1, FANTOME_SANS_NOUVELLES);
            }
        }
        return cadre::ReponseIpc::json(nullptr);
    });
}

} // namespace zizuze::notes_a_part
