#include "veille/veille.hpp"

#include <cstdio>
#include <thread>

#include <fmt/format.h>

#include "coquille/dossiers_appli.hpp"
#include "plateforme/fil.hpp"

namespace zizuze::veille {

namespace {

constexpr const char* NOM_MUSIQUE = "ZIZUZE : musique écoutée";
constexpr const char* NOM_APPEL = "ZIZUZE : appel en cours";

class HorlogeSysteme final : public HorlogeVeille {
public:
    Horloge::time_point maintenant() override { return Horloge::now(); }
    void dormir_jusqua(Horloge::time_point t) override { std::this_thread::sleep_until(t); }
};

} // namespace

std::shared_ptr<HorlogeVeille> horloge_systeme()
{
    static auto h = std::make_shared<HorlogeSysteme>();
    return h;
}

bool raison_connue(std::string_view raison)
{
    return raison == "appel" || raison == "controle";
}

// The grace thread's view of the record (the shell's thread body works through it).
class Veille::Grace final : public coquille::VeilleGraceMusique, public coquille::AccesGraceMusique {
public:
    explicit Grace(std::shared_ptr<Veille> v) : veille_(std::move(v)) {}

    void sous_verrou(const std::function<void(coquille::AccesGraceMusique&)>& f) override
    {
        auto g = veille_->verrouiller();
        etat_ = &*g;
        f(*this);
        etat_ = nullptr;
    }
    std::optional<Horloge::time_point> echeance() const override { return etat_->fin_grace; }
    std::uint32_t flux_musique() const override
    {
        return etat_->ecoutes > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(etat_->ecoutes);
    }
    void finir_grace() override
    {
        etat_->fin_grace.reset();
        etat_->grace_en_cours = false;
    }
    void appliquer_musique() override { veille_->musique_appliquer(*etat_); }

private:
    std::shared_ptr<Veille> veille_;
    EtatVeille* etat_ = nullptr;
};

Veille::Veille(std::shared_ptr<Inhibiteurs> inhibiteurs, std::shared_ptr<HorlogeVeille> horloge)
    : inhibiteurs_(std::move(inhibiteurs)), horloge_(std::move(horloge))
{
}

Veille::Garde Veille::verrouiller()
{
    // A holder that failed left the record as it was: taken over with its data.
    return etat_.reprendre([] {});
}

std::expected<AssertionVeille, std::string> Veille::creer_assertion(bool appel)
{
    const char* nom = appel ? NOM_APPEL : NOM_MUSIQUE;
    AssertionVeille a;
    std::string erreurs;
    auto prendre = [&](Inhibiteur sorte) {
        auto r = inhibiteurs_->prendre(sorte, nom);
        if (r)
            return true;
        const char* service = sorte == Inhibiteur::systeme ? "logind" : "économiseur d'écran";
        erreurs += fmt::format("{}{} : {}", erreurs.empty() ? "" : " ; ", service, r.error());
        auto& signale = absence_signalee_[sorte == Inhibiteur::systeme ? 0 : 1];
        if (!signale) {
            // A desktop without the service is not the user's problem: said once.
            signale = true;
            coquille::journal_diagnostic(fmt::format("veille : {} indisponible : {}", service, r.error()));
        }
        return false;
    };
    a.systeme = prendre(Inhibiteur::systeme);
    if (appel)
        a.ecran = prendre(Inhibiteur::ecran);
    // Held only when the system really keeps something for us.
    if (!a.systeme && !a.ecran)
        return std::unexpected(erreurs);
    return a;
}

void Veille::liberer_assertion(const AssertionVeille& a)
{
    if (a.ecran)
        inhibiteurs_->rendre(Inhibiteur::ecran);
    if (a.systeme)
        inhibiteurs_->rendre(Inhibiteur::systeme);
}

void Veille::musique_appliquer(EtatVeille& e)
{
    bool voulu = e.musique_eveil && (e.ecoutes > 0 || e.fin_grace.has_value());
    if (!voulu && e.assertion_musique) {
        auto a = *e.assertion_musique;
        e.assertion_musique.reset();
        liberer_assertion(a);
        coquille::journal_diagnostic("veille : fin des écoutes de musique, mise en veille habituelle");
    } else if (voulu && !e.assertion_musique) {
        // Not held after a failure: the next change of state tries again.
        auto a = creer_assertion(false);
        if (!a) {
            coquille::journal_diagnostic("veille : blocage (musique) impossible : " + a.error());
            return;
        }
        e.assertion_musique = *a;
        coquille::journal_diagnostic("veille : ordinateur gardé éveillé (musique écoutée par un téléphone)");
    }
}

void Veille::appel_appliquer(EtatVeille& e)
{
    bool voulu = !e.raisons.empty();
    if (!voulu && e.assertion_appel) {
        auto a = *e.assertion_appel;
        e.assertion_appel.reset();
        liberer_assertion(a);
        coquille::journal_diagnostic("veille : ordinateur rendu à sa mise en veille habituelle");
    } else if (voulu && !e.assertion_appel) {
        auto a = creer_assertion(true);
        if (!a) {
            coquille::journal_diagnostic("veille : blocage impossible : " + a.error());
            return;
        }
        e.assertion_appel = *a;
        coquille::journal_diagnostic("veille : ordinateur gardé éveillé (appel ou prise en main)");
    }
}

std::expected<bool, std::string> Veille::bloquer(const std::string& label, const std::string& raison, bool actif,
                                                 const std::function<void()>& suivre)
{
    if (!raison_connue(raison))
        return std::unexpected("raison inconnue : " + raison);
    bool nouvelle_fenetre = false;
    {
        auto g = verrouiller();
        if (actif)
            g->raisons.emplace(label, raison);
        else
            g->raisons.erase({label, raison});
        appel_appliquer(*g);
        if (actif)
            nouvelle_fenetre = g->fenetres_suivies.insert(label).second;
    }
    if (nouvelle_fenetre && suivre)
        suivre();
    return !verrouiller()->raisons.empty();
}

void Veille::fenetre_detruite(const std::string& label)
{
    auto g = verrouiller();
    g->fenetres_suivies.erase(label);
    std::erase_if(g->raisons, [&](const auto& p) { return p.first == label; });
    appel_appliquer(*g);
}

bool Veille::raison_active(std::string_view raison)
{
    auto g = verrouiller();
    if (raison == "musique")
        return g->ecoutes > 0;
    for (const auto& [label, r] : g->raisons)
        if (r == raison)
            return true;
    return false;
}

void Veille::tout_rendre()
{
    auto g = verrouiller();
    g->raisons.clear();
    g->ecoutes = 0;
    g->fin_grace.reset();
    musique_appliquer(*g);
    appel_appliquer(*g);
}

void Veille::musique_debut()
{
    auto g = verrouiller();
    ++g->ecoutes;
    g->fin_grace.reset();
    musique_appliquer(*g);
}

void Veille::delai_grace_musique(bool compte)
{
    if (!compte)
        return;
    {
        auto g = verrouiller();
        auto maintenant = horloge_->maintenant();
        auto n = g->ecoutes;
        g->ecoutes = n > 0 ? n - 1 : 0;
        if (n <= 1)
            g->fin_grace = maintenant + DELAI_GRACE_MUSIQUE;
        musique_appliquer(*g);
        if (g->ecoutes > 0 || g->grace_en_cours)
            return;
        g->grace_en_cours = true;
    }
    auto grace = std::make_shared<Grace>(shared_from_this());
    auto horloge = horloge_;
    auto fil = plateforme::Fil::lancer("zizuze-veille-musique", [grace, horloge] {
        coquille::fil_delai_grace_musique(
            grace, [horloge] { return horloge->maintenant(); },
            [horloge](Horloge::time_point t) { horloge->dormir_jusqua(t); });
    });
    if (fil) {
        fil->detacher();
        return;
    }
    std::fprintf(stderr, "veille : délai de grâce (musique) impossible : %s\n", fil.error().c_str());
    auto g = verrouiller();
    g->grace_en_cours = false;
    g->fin_grace.reset();
    musique_appliquer(*g);
}

void Veille::musique_regler(bool actif)
{
    auto g = verrouiller();
    if (g->musique_eveil == actif)
        return;
    g->musique_eveil = actif;
    musique_appliquer(*g);
}

std::uint64_t Veille::musique_active()
{
    return verrouiller()->ecoutes;
}

EtatVeille Veille::copie()
{
    return *verrouiller();
}

std::shared_ptr<Veille> veille_processus()
{
    // Lives until the process ends, never destroyed: threads that outlive main() (the LAN
    // server's) may still reach it while static objects are torn down.
    static const auto* const v = new std::shared_ptr<Veille>(std::make_shared<Veille>(inhibiteurs_dbus()));
    return *v;
}

bool veille_raison_active(std::string_view raison)
{
    return veille_processus()->raison_active(raison);
}

void veille_tout_rendre()
{
    veille_processus()->tout_rendre();
}

void veille_musique_debut()
{
    veille_processus()->musique_debut();
}

void veille_delai_grace_musique(bool compte)
{
    veille_processus()->delai_grace_musique(compte);
}

void veille_musique_regler(bool actif)
{
    veille_processus()->musique_regler(actif);
}

std::uint64_t veille_musique_active()
{
    return veille_processus()->musique_active();
}

} // namespace zizuze::veille
