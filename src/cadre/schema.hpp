// Asynchronous custom URI schemes: the handler gets the request and a responder that any
// thread may answer, once, at any later time.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cadre/application.hpp"
#include "coquille/reponses.hpp"

namespace zizuze::cadre {

struct RequeteHttp {
    std::string methode = "GET";
    std::string uri;
    std::vector<std::pair<std::string, std::string>> entetes;
    std::vector<std::uint8_t> corps;
};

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
