#include "mediatheque/page/dictee_page.hpp"

#include "coquille/texte.hpp"
#include "mediatheque/dictee/dictee.hpp"

#include <nlohmann/json.hpp>

#include <mutex>
#include <optional>
#include <utility>

namespace zizuze::mediatheque {

namespace {

using mediatheque::dictee::TravailDictee;

// The recording is wiped however the answer is made (an allocation failure included).
struct AudioEfface {
    TravailDictee& travail;
    ~AudioEfface() { mediatheque::dictee::tampon_effacer(travail.audio); }
};

} // namespace

nlohmann::json dictee_page_attendre(mediatheque::dictee::PontDictee& pont, std::chrono::milliseconds delai)
{
    const auto limite = std::chrono::steady_clock::now() + delai;
    std::optional<TravailDictee> travail;
    {
        std::unique_lock l(pont.verrou);
        if (pont.empoisonne)
            return nullptr;
        auto& d = pont.donnees;
        d.derniere_attente = std::chrono::steady_clock::now();
        for (;;) {
            if (!d.travaux.empty()) {
                travail.emplace(std::move(d.travaux.front()));
                d.travaux.pop_front();
                break;
            }
            if (std::chrono::steady_clock::now() >= limite)
                return nullptr;
            pont.reveil.wait_until(l, limite);
            if (pont.empoisonne)
                return nullptr;
            d.derniere_attente = std::chrono::steady_clock::now();
        }
    }
    AudioEfface effacement{*travail};
    std::string audio = coquille::base64_standard(travail->audio);
    nlohmann::json reponse{{"id", travail->id},
                           {"langue", travail->langue ? nlohmann::json(*travail->langue) : nlohmann::json()},
                           {"audio", std::move(audio)}};
    mediatheque::dictee::tampon_effacer(audio); // what the move left behind
    return reponse;
}

void dictee_page_rendre(mediatheque::dictee::PontDictee& pont, std::string_view id, const std::optional<std::string>& texte,
                        const std::optional<std::string>& erreur)
{
    mediatheque::dictee::ReponseDictee reponse =
        texte ? mediatheque::dictee::ReponseDictee(coquille::texte_propre(coquille::rogner(*texte), DICTEE_TEXTE_MAX))
              : std::unexpected(erreur.value_or("échec"));
    std::optional<std::promise<mediatheque::dictee::ReponseDictee>> attente;
    {
        std::lock_guard l(pont.verrou);
        if (pont.empoisonne)
            return;
        auto it = pont.donnees.attentes.find(std::string(id));
        if (it == pont.donnees.attentes.end())
            return;
        attente.emplace(std::move(it->second));
        pont.donnees.attentes.erase(it);
    }
    attente->set_value(std::move(reponse));
}

} // namespace zizuze::mediatheque
