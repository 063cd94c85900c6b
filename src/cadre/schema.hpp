// Asynchronous custom URI schemes: the handler gets the request and a responder that any
// thread may answer, once, at any later time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cadre/application.hpp"
#include "coquille/reponses.hpp"
#include "plateforme/ascii.hpp"

namespace zizuze::cadre {

struct RequeteHttp {
    std::string methode = "GET";
    std::string uri;
    std::vector<std::pair<std::string, std::string>> entetes;
    std::vector<std::uint8_t> corps;
};

// The first header of that name, compared without ASCII case.
inline std::optional<std::string_view> entete_requete(const RequeteHttp& requete, std::string_view nom)
{
    for (const auto& [n, v] : requete.entetes)
        if (plateforme::egal_sans_casse_ascii(n, nom))
            return std::string_view(v);
    return std::nullopt;
}

// Printable ASCII and tabs only: what a header value that is read as text may hold.
constexpr bool entete_lisible(std::string_view valeur)
{
    for (char c : valeur) {
        const auto o = static_cast<unsigned char>(c);
        if (o != '\t' && (o < 0x20 || o > 0x7e))
            return false;
    }
    return true;
}

// One-shot and thread-safe. Dropped without an answer, it answers 500 with an empty body.
class RepondeurSchema {
public:
    explicit RepondeurSchema(std::function<void(coquille::ReponseLocale)> envoi);
    RepondeurSchema(RepondeurSchema&&) noexcept = default;
    RepondeurSchema& operator=(RepondeurSchema&&) noexcept = default;
    ~RepondeurSchema();

    void repondre(coquille::ReponseLocale reponse);

private:
    struct Etat;
    std::shared_ptr<Etat> etat_;
};

struct ContexteSchema {
    Application appli;
    std::string webview; // label of the calling webview
};

using GestionnaireSchema = std::function<void(ContexteSchema, RequeteHttp, RepondeurSchema)>;

} // namespace zizuze::cadre
