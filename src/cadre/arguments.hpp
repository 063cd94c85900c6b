// Several parameters of one call read at once, in the handler's order, with the framework's
// errors of `Extraction`:
//   auto p = cadre::lire_parametres(x, cadre::requis<std::string>("id"), cadre::facultatif<std::string>("texte"));
//   if (!p)
//       return std::unexpected(p.error());
//   auto& [id, texte] = *p;
// A module adds a kind of its own (a guarded state, say) as a type with
// `lire(const Extraction&) const` answering a std::expected<V, std::string>.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>

#include "cadre/aiguillage.hpp"

namespace zizuze::cadre {

// A key the call must carry.
template <class T>
struct Requis {
    std::string_view cle;
    std::expected<T, std::string> lire(const Extraction& x) const { return x.argument<T>(cle); }
};

// A key that may be absent or null.
template <class T>
struct Facultatif {
    std::string_view cle;
    std::expected<std::optional<T>, std::string> lire(const Extraction& x) const { return x.optionnel<T>(cle); }
};

// The calling window (the framework's error when it is gone).
struct FenetreAppelante {
    std::expected<Fenetre, std::string> lire(const Extraction& x) const { return x.fenetre(); }
};

template <class T>
constexpr Requis<T> requis(std::string_view cle)
{
    return {cle};
}

template <class T>
constexpr Facultatif<T> facultatif(std::string_view cle)
{
    return {cle};
}

inline constexpr FenetreAppelante fenetre_appelante{};

template <class P>
using ValeurParametre = typename decltype(std::declval<const P&>().lire(std::declval<const Extraction&>()))::value_type;

namespace detail {

template <class... P, std::size_t... I>
std::expected<std::tuple<ValeurParametre<P>...>, std::string> lire_dans_l_ordre(const Extraction& x,
                                                                               std::index_sequence<I...>,
                                                                               const P&... p)
{
    std::tuple<std::optional<ValeurParametre<P>>...> lus;
    std::string erreur;
    auto lire_un = [&](auto& place, const auto& parametre) {
        auto v = parametre.lire(x);
        if (!v) {
            erreur = std::move(v.error());
            return false;
        }
        place.emplace(std::move(*v));
        return true;
    };
    // The fold stops at the first failure: what follows is not read.
    if (!(lire_un(std::get<I>(lus), p) && ...))
        return std::unexpected(std::move(erreur));
    return std::tuple<ValeurParametre<P>...>(std::move(*std::get<I>(lus))...);
}

} // namespace detail

// The values in the order given; the first failure is the answer.
template <class... P>
std::expected<std::tuple<ValeurParametre<P>...>, std::string> lire_parametres(const Extraction& x, const P&... p)
{
    return detail::lire_dans_l_ordre(x, std::index_sequence_for<P...>{}, p...);
}

} // namespace zizuze::cadre
