// The command table's machinery: rows (name, mode, handler), the dispatch of one call by
// exact name, and the extraction of a handler's parameters with the framework's errors.
#pragma once

#include <cstdint>
#include <exception>
#include <expected>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cadre/application.hpp"
#include "cadre/ipc.hpp"

namespace zizuze::cadre {

enum class Mode { synchrone, asynchrone };

// A handler extracts its parameters, runs its body and answers through appel.reponse.
using Gestionnaire = void (*)(Appel& appel);

struct LigneCommande {
    std::string_view nom;
    Mode mode;
    Gestionnaire gestionnaire;
};

// Finds the row whose name equals the call's command byte for byte and runs it: at once
// (synchronous) or as a task of the runtime (asynchronous). False, with the call left
// unanswered, for any other name.
bool aiguiller(std::span<const LigneCommande> table, Appel&& appel);

// The framework's texts.
std::string erreur_cle_absente(std::string_view commande, std::string_view cle);
std::string erreur_argument_invalide(std::string_view commande, std::string_view cle, std::string_view cause);
std::string erreur_octets_bruts(std::string_view commande, std::string_view cle);
std::string erreur_etat_absent(std::string_view commande, std::string_view type);
std::string erreur_hors_fenetre(std::string_view commande);

// Parameters of one call, in the handler's order; each failure is the call's answer.
class Extraction {
public:
    explicit Extraction(Appel& appel) : appel_(appel) {}

    const std::string& commande() const { return appel_.requete.commande; }
    Application& appli() { return appel_.appli; }

    // The calling window (and its webview: one per window here).
    std::expected<Fenetre, std::string> fenetre() const;

    template <class T>
    std::expected<std::shared_ptr<T>, std::string> etat() const
    {
        if (auto e = appel_.appli.etat<T>())
            return e;
        return std::unexpected(erreur_etat_absent(commande(), detail::nom_type(typeid(T))));
    }

    const RequeteIpc& requete() const { return appel_.requete; }

    template <class T>
    std::expected<T, std::string> argument(std::string_view cle) const
    {
        auto v = valeur(cle);
        if (!v)
            return std::unexpected(v.error());
        if (!*v)
            return std::unexpected(erreur_cle_absente(commande(), cle));
        return convertir<T>(**v, cle);
    }

    // Absent when the key is missing, when its value is null, and when the body is a JSON
    // value that is not an object.
    template <class T>
    std::expected<std::optional<T>, std::string> optionnel(std::string_view cle) const
    {
        auto v = valeur(cle);
        if (!v)
            return std::unexpected(v.error());
        if (!*v || (*v)->is_null())
            return std::optional<T>();
        auto c = convertir<T>(**v, cle);
        if (!c)
            return std::unexpected(c.error());
        return std::optional<T>(std::move(*c));
    }

private:
    // The value under the key; none when absent; an error for a raw-bytes body.
    std::expected<const nlohmann::json*, std::string> valeur(std::string_view cle) const;

    template <class T>
    std::expected<T, std::string> convertir(const nlohmann::json& v, std::string_view cle) const
    {
        try {
            if constexpr (std::is_integral_v<T> && !std::is_same_v<T, bool>) {
                // The library's own conversion wraps, truncates and takes booleans: a whole number
                // in range only.
                if (v.is_number_unsigned()) {
                    auto n = v.get<std::uint64_t>();
                    if (std::in_range<T>(n))
                        return static_cast<T>(n);
                } else if (v.is_number_integer()) {
                    auto n = v.get<std::int64_t>();
                    if (std::in_range<T>(n))
                        return static_cast<T>(n);
                }
                return std::unexpected(erreur_argument_invalide(
                    commande(), cle, fmt::format("nombre entier attendu entre {} et {}, reçu {}",
                                                 std::numeric_limits<T>::min(), std::numeric_limits<T>::max(),
                                                 v.is_number() ? v.dump() : v.type_name())));
            } else {
                return v.get<T>();
            }
        } catch (const nlohmann::json::exception& e) {
            return std::unexpected(erreur_argument_invalide(commande(), cle, e.what()));
        }
    }

    Appel& appel_;
};

// Runs a body that answers a value or an error text.
template <class F>
void repondre_avec(Appel& appel, F&& corps)
{
    Extraction x(appel);
    auto r = std::forward<F>(corps)(x);
    if (!r)
        appel.reponse.erreur(std::move(r.error()));
    else
        appel.reponse.repondre(std::move(*r));
}

// Runs f (which gives a std::expected<T, std::string>) in the blocking pool and waits for it;
// a task that ends by an exception gives prefixe + its text as the error.
template <class F>
auto attendre_bloquant(const Application& appli, F f, std::string_view prefixe = {}) -> std::invoke_result_t<F>
{
    try {
        return appli.runtime().bloquant(std::move(f)).get();
    } catch (const std::exception& e) {
        return std::unexpected(fmt::format("{}{}", prefixe, e.what()));
    }
}

} // namespace zizuze::cadre
