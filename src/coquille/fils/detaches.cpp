#include "coquille/fils/detaches.hpp"

#include <cstdlib>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "coquille/fils/canal.hpp"

namespace zizuze::coquille {

namespace {

void fil_liberation(Recepteur<ValeurALiberer> recepteur)
{
    // Each value is destroyed at the end of its turn, before the next is taken.
    while (auto valeur = recepteur.recevoir())
        valeur.reset();
}

} // namespace

void lancer_fil_ou_arreter(std::function<void()> corps)
{
    try {
        std::thread(std::move(corps)).detach();
    } catch (const std::system_error& e) {
        fmt::print(stderr, "fil non créé : {}\n", e.what());
        std::abort();
    }
}

void remettre_pour_liberation(ValeurALiberer valeur)
{
    static std::mutex verrou;
    static std::optional<Emetteur<ValeurALiberer>> emetteur;
    std::lock_guard g(verrou);
    if (!emetteur) {
        auto [e, r] = canal<ValeurALiberer>();
        auto recepteur = std::make_shared<Recepteur<ValeurALiberer>>(std::move(r));
        lancer_fil_ou_arreter([recepteur] { fil_liberation(std::move(*recepteur)); });
        emetteur = std::move(e);
    }
    emetteur->envoyer(std::move(valeur));
}

} // namespace zizuze::coquille
