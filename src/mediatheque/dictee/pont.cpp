#include "mediatheque/dictee/pont.hpp"

#include "mediatheque/dictee/dictee.hpp"

namespace zizuze::mediatheque::dictee {

namespace {

using namespace std::chrono_literals;

constexpr auto PAGE_ABSENTE = 40s;

} // namespace

PontDictee& pont_dictee()
{
    static PontDictee pont;
    return pont;
}

ReponseDictee pont_transcrire(std::span<const std::uint8_t> wav, const std::optional<std::string>& langue,
                              std::chrono::milliseconds delai)
{
    auto& pont = pont_dictee();
    std::future<ReponseDictee> reponse;
    std::string id;
    {
        std::unique_lock l(pont.verrou);
        if (pont.empoisonne)
            return std::unexpected(std::string("pont de la dictée inutilisable"));
        auto& d = pont.donnees;
        const auto maintenant = std::chrono::steady_clock::now();
        if (!d.derniere_attente || maintenant - *d.derniere_attente >= PAGE_ABSENTE)
            return std::unexpected(std::string("appli PC sans page connectée"));
        try {
            // GCC 12 at -O2 takes the prefix that operator+(const char*, std::string&&) inserts for an
            // overflow of the string (false -Wstringop-overflow / -Wrestrict, GCC bug 105329).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#pragma GCC diagnostic ignored "-Wrestrict"
            id = "d" + std::to_string(++d.compteur);
#pragma GCC diagnostic pop
            d.travaux.push_back(TravailDictee{id, {wav.begin(), wav.end()}, langue});
            std::promise<ReponseDictee> promesse;
            reponse = promesse.get_future();
            d.attentes.insert_or_assign(id, std::move(promesse));
        } catch (...) {
            pont.empoisonne = true;
            throw;
        }
    }
    pont.reveil.notify_all();

    const bool arrivee = reponse.wait_for(delai) == std::future_status::ready;
    {
        std::lock_guard l(pont.verrou);
        if (!pont.empoisonne) {
            auto& d = pont.donnees;
            d.attentes.erase(id);
            for (auto it = d.travaux.begin(); it != d.travaux.end(); ++it)
                if (it->id == id) {
                    tampon_effacer(it->audio);
                    d.travaux.erase(it);
                    break;
                }
        }
    }
    if (!arrivee)
        return std::unexpected(std::string("la page n'a pas répondu à temps"));
    try {
        return reponse.get();
    } catch (const std::future_error&) {
        // The page command dropped the channel without answering.
        return std::unexpected(std::string("la page n'a pas répondu à temps"));
    }
}

} // namespace zizuze::mediatheque::dictee
