// Delayed window actions run on threads of their own: minimising a game window once it
// has left full screen, destroying a window after a delay, quitting. The windows are
// reached through small interfaces that the window owners implement (posting to the main
// thread where the toolkit needs it).
#pragma once

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <string>

namespace zizuze::coquille {

using Dormir = std::function<void(std::chrono::milliseconds)>;

// Sleeps for real.
void dormir_vraiment(std::chrono::milliseconds duree);

// A game window as fil_jeu_reduire drives it.
class FenetreJeu {
public:
    virtual ~FenetreJeu() = default;
    virtual std::expected<bool, std::string> est_plein_ecran() = 0;
    virtual std::expected<void, std::string> minimiser() = 0;
    virtual std::expected<bool, std::string> est_minimise() = 0;
};

// After the window was asked to leave full screen: wait (40 × 50 ms at most) until it has,
// then ask it to minimise until it is (10 × (400 ms, minimise, 150 ms) at most). Stops at
// the first error. The window handle is released at the end.
void fil_jeu_reduire(std::shared_ptr<FenetreJeu> fenetre, Dormir dormir = dormir_vraiment);

// Starts fil_jeu_reduire on the thread "jeu-reduire".
std::expected<void, std::string> lancer_fil_jeu_reduire(std::shared_ptr<FenetreJeu> fenetre);

// Waits, then destroys the window (without its close-request handling); an error, such
// as a window already gone, is ignored.
void fil_detruire_fenetre(std::function<std::expected<void, std::string>()> detruire,
                          std::chrono::milliseconds delai, Dormir dormir = dormir_vraiment);

// Delays used by the callers of fil_detruire_fenetre.
inline constexpr std::chrono::milliseconds DELAI_FERMETURE_CONTROLE{2000};
inline constexpr std::chrono::milliseconds DELAI_FERMETURE_QUESTION{30};

// Runs the update-or-quit step of the application (maj_quitter_ou_installer).
void fil_quitter(const std::function<void()>& maj_quitter_ou_installer);

} // namespace zizuze::coquille
