// Keeping the computer awake: while phones listen to music served here (and for a grace
// delay after the last stream), and while a window declares a call or a remote control.
// One record for the process, behind one lock.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "coquille/fils/veille_grace.hpp"
#include "plateforme/verrou.hpp"
#include "veille/inhibiteurs.hpp"

namespace zizuze::veille {

using Horloge = coquille::HorlogeGrace;
inline constexpr std::chrono::seconds DELAI_GRACE_MUSIQUE{120};

// The monotonic clock of the grace delay; tests drive their own.
class HorlogeVeille {
public:
    virtual ~HorlogeVeille() = default;
    virtual Horloge::time_point maintenant() = 0;
    virtual void dormir_jusqua(Horloge::time_point t) = 0;
};
std::shared_ptr<HorlogeVeille> horloge_systeme();

// What one held keep-awake took: music needs the system awake, a call the display too.
// A service that was missing is simply not held; at least one of the two is.
struct AssertionVeille {
    bool systeme = false;
    bool ecran = false;
};

struct EtatVeille {
    std::optional<AssertionVeille> assertion_appel;
    std::optional<AssertionVeille> assertion_musique;
    std::uint64_t ecoutes = 0;
    std::optional<Horloge::time_point> fin_grace;
    std::set<std::pair<std::string, std::string>> raisons; // (window label, reason)
    std::set<std::string> fenetres_suivies;
    bool musique_eveil = true;
    bool grace_en_cours = false;
};

// "appel" and "controle"; music is driven by the LAN server only.
bool raison_connue(std::string_view raison);

class Veille : public std::enable_shared_from_this<Veille> {
public:
    explicit Veille(std::shared_ptr<Inhibiteurs> inhibiteurs,
                    std::shared_ptr<HorlogeVeille> horloge = horloge_systeme());

    // The body of veille_bloquer once its arguments are read. `suivre` runs without the
    // lock the first time a label takes a reason, to watch for its window's destruction.
    // Answers whether any window still holds a reason.
    std::expected<bool, std::string> bloquer(const std::string& label, const std::string& raison, bool actif,
                                             const std::function<void()>& suivre);
    void fenetre_detruite(const std::string& label);

    bool raison_active(std::string_view raison);
    void tout_rendre();
    void musique_debut();
    void delai_grace_musique(bool compte);
    void musique_regler(bool actif);
    std::uint64_t musique_active();

    EtatVeille copie();

private:
    class Grace;
    using Garde = plateforme::Verrou<EtatVeille>::Garde;
    Garde verrouiller();
    void musique_appliquer(EtatVeille& e);
    void appel_appliquer(EtatVeille& e);
    // What could be taken; an error when nothing could.
    std::expected<AssertionVeille, std::string> creer_assertion(bool appel);
    void liberer_assertion(const AssertionVeille& a);

    std::shared_ptr<Inhibiteurs> inhibiteurs_;
    std::shared_ptr<HorlogeVeille> horloge_;
    plateforme::Verrou<EtatVeille> etat_;
    bool absence_signalee_[2] = {false, false}; // under the lock
};

// The process's record, made on first use with the D-Bus inhibitors.
std::shared_ptr<Veille> veille_processus();

// The operations other modules call, on the process's record.
bool veille_raison_active(std::string_view raison);
void veille_tout_rendre();
void veille_musique_debut();
void veille_delai_grace_musique(bool compte);
void veille_musique_regler(bool actif);
std::uint64_t veille_musique_active();

} // namespace zizuze::veille
