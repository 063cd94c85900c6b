// Detached threads: one the process cannot do without (when it cannot be created the process
// ends), and the release thread that destroys handed-over values away from the caller's thread.
#pragma once

#include <concepts>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>

namespace zizuze::coquille {

// A detached thread; a thread that cannot be created ends the process.
void lancer_fil_ou_arreter(std::function<void()> corps);

// Any value, move-only ones included (channel ends, unique pointers): it is destroyed
// when the holder is.
class ValeurALiberer {
public:
    template <class T>
        requires(!std::same_as<std::remove_cvref_t<T>, ValeurALiberer>)
    ValeurALiberer(T&& valeur) // implicit: any value is handed over as it is
        : valeur_(std::make_unique<Modele<std::remove_cvref_t<T>>>(std::forward<T>(valeur)))
    {
    }

private:
    struct Base {
        virtual ~Base() = default;
    };
    template <class T>
    struct Modele final : Base {
        explicit Modele(T&& v) : valeur(std::move(v)) {}
        explicit Modele(const T& v) : valeur(v) {}
        T valeur;
    };
    std::unique_ptr<Base> valeur_;
};

// Hands a value over to the release thread (created with its channel on first use); the
// value is destroyed there, in the order of hand-over.
void remettre_pour_liberation(ValeurALiberer valeur);

} // namespace zizuze::coquille
