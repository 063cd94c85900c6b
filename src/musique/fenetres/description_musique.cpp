#include "musique/fenetres/description_musique.hpp"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "documents/question.hpp"
#include "musique/fenetres/fenetres.hpp"

namespace zizuze::musique {

namespace {

bool fiche_musique(const cadre::Application& appli, const cadre::Fenetre&, const std::string&, nlohmann::json& fiche)
{
    fiche["mini"] = appli.fenetre(LABEL_MINI).has_value();
    return true;
}

// The music window of an update restart ("/musique?" and the suffix without its "&"), with
// its mini player when it was open.
std::expected<std::string, std::string> rouvrir_musique(const cadre::Application& appli, const nlohmann::json& fiche,
                                                        const std::string& suffixe)
{
    if (auto r = ouvrir_fenetre_musique(appli, "/musique?" + suffixe.substr(1)); !r)
        return std::unexpected(r.error());
    if (auto mini = fiche.find("mini"); mini != fiche.end() && *mini == true)
        if (auto r = ouvrir_mini_lecteur(appli); !r)
            std::fprintf(stderr, "musique : mini-lecteur non rouvert : %s\n", r.error().c_str());
    return std::string(LABEL_MUSIQUE);
}

constexpr documents::DescriptionSorte DESCRIPTION{
    // One window, "musique"; it keeps an update waiting.
    .labels = {.sorte = "musique", .prefixe = LABEL_MUSIQUE, .exact = true, .travail = true},
    .fiche = fiche_musique,
    // It shows no file: it comes back without one.
    .rouvre_sans_chemin = true,
    .rouvrir = rouvrir_musique,
    .nom_question = documents::nom_musique,
    .extension_question = "mp3",
};

} // namespace

const documents::DescriptionSorte& description_musique()
{
    return DESCRIPTION;
}

} // namespace zizuze::musique
