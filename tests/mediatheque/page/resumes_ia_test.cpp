// AI summaries written by the main page: which title is offered, what is kept of the answer.
#include "mediatheque/page/resumes_ia.hpp"

#include "mediatheque/enregistrements/chargement.hpp"
#include "mediatheque/mod/catalogue_construit.hpp"
#include "support/environnement.hpp"
#include "caracteres/unicode.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>

namespace zizuze::mediatheque {
namespace {

using Json = nlohmann::json;
constexpr std::uint64_t JOUR_MS = 86'400'000;
constexpr std::uint64_t MAINTENANT = 1'800'000'000'000;

const std::string PHRASE = "Un phare isolé, deux gardiens et une tempête qui ne finit pas de souffler sur eux.";

struct BibliothequeResumes {
    test::DossierTemporaire racine{"zizuze-resumes"};
    ContexteMediatheque contexte{racine.chemin()};

    explicit BibliothequeResumes(Json document)
    {
        auto etat = mediatheque_verrouiller(contexte);
        etat->charge = true;
        etat->etape = "pret";
        etat->reglage.resume_ia = true;
        etat->catalogue = std::make_shared<CatalogueConstruit>();
        etat->catalogue->document = std::move(document);
    }
    std::optional<ResumeIa> resume(const std::string& cle)
    {
        auto etat = mediatheque_verrouiller(contexte);
        auto it = etat->cache.enrichi.ia.find(cle);
        if (it == etat->cache.enrichi.ia.end())
            return std::nullopt;
        return it->second;
    }
};

Json catalogue()
{
    return Json::parse(R"({
      "films": [
        {"titre": "Famille", "famille": true},
        {"titre": "", "annee": 2001},
        {"titre": "Déjà résumé", "synopsis": "Il était une fois."},
        {"titre": "  Le Phare ", "annee": 2019, "synopsis": "", "wikidata": null,
         "genres": ["a", "b", "c", "d", "e", "f"], "realisateurs": ["R1", "R2", "R3"]},
        {"titre": "Dune", "wikidata": "Q1", "genres": "drame"}
      ],
      "series": [{"titre": "Le Bureau", "wikidata": "Q2"}]
    })");
}

TEST(ResumesIa, TitreProposeEtOrdre)
{
    BibliothequeResumes b(catalogue());
    const Json phare = {{"id", "film:n:le phare|2019"},
                        {"genre", "film"},
                        {"titre", "  Le Phare "},
                        {"annee", 2019},
                        {"genres", {"a", "b", "c", "d"}},
                        {"realisateurs", {"R1", "R2"}}};
    EXPECT_EQ(resume_ia_suivant(b.contexte, MAINTENANT), phare);

    // Films first: the series only once every film has its record.
    ASSERT_TRUE(resume_ia_rendre(b.contexte, "film:n:le phare|2019", PHRASE, "PC", MAINTENANT));
    EXPECT_EQ(resume_ia_suivant(b.contexte, MAINTENANT)["id"], "film:Q1");
    ASSERT_TRUE(resume_ia_rendre(b.contexte, "film:Q1", std::nullopt, "PC", MAINTENANT));
    EXPECT_EQ(resume_ia_suivant(b.contexte, MAINTENANT),
              Json({{"id", "serie:Q2"}, {"genre", "serie"}, {"titre", "Le Bureau"}, {"annee", nullptr},
                    {"genres", Json::array()}, {"realisateurs", Json::array()}}));
    ASSERT_TRUE(resume_ia_rendre(b.contexte, "serie:Q2", PHRASE, "PC", MAINTENANT));
    EXPECT_EQ(resume_ia_suivant(b.contexte, MAINTENANT), nullptr);
    // A title that got nothing comes back 30 days after that answer, not a millisecond sooner.
    EXPECT_EQ(resume_ia_suivant(b.contexte, MAINTENANT + 30 * JOUR_MS - 1), nullptr);
    EXPECT_EQ(resume_ia_suivant(b.contexte, MAINTENANT + 30 * JOUR_MS)["id"], "film:Q1");

    // Off, or a catalogue being rebuilt: nothing offered.
    mediatheque_verrouiller(b.contexte)->etape = "identification";
    EXPECT_EQ(resume_ia_suivant(b.contexte, MAINTENANT + 40 * JOUR_MS), nullptr);
    {
        auto etat = mediatheque_verrouiller(b.contexte);
        etat->etape = "pret";
        etat->reglage.resume_ia = false;
    }
    EXPECT_EQ(resume_ia_suivant(b.contexte, MAINTENANT + 40 * JOUR_MS), nullptr);
    auto coupe = resume_ia_rendre(b.contexte, "film:Q1", PHRASE, "PC", MAINTENANT);
    ASSERT_FALSE(coupe);
    EXPECT_EQ(coupe.error(), "option désactivée");

    // The answers were saved with the cache.
    std::ifstream f(b.racine / FICHIER_CACHE);
    const std::string cache{std::istreambuf_iterator<char>(f), {}};
    EXPECT_NE(cache.find("Un phare isolé"), std::string::npos);
}

TEST(ResumesIa, TitreLongEtInconnu)
{
    BibliothequeResumes b(Json{{"films", {{{"titre", std::string(250, 'T')}}}}});
    auto t = resume_ia_suivant(b.contexte, MAINTENANT);
    EXPECT_EQ(t["titre"], std::string(200, 'T'));
    // The key is made from the whole title.
    EXPECT_EQ(t["id"], "film:n:" + std::string(250, 't') + "|0");

    for (const char* cle : {"film:Q404", "serie:n:" /* nothing matches */, "famille"}) {
        auto r = resume_ia_rendre(b.contexte, cle, PHRASE, "PC", MAINTENANT);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), "titre inconnu");
    }
    EXPECT_TRUE(mediatheque_verrouiller(b.contexte)->cache.enrichi.ia.empty());
}

TEST(ResumesIa, CeQuiEstGardeDeLaReponse)
{
    const std::string soixante(60, 'a');
    struct Cas {
        std::string texte;
        std::optional<std::string> attendu;
    };
    for (const auto& c : std::vector<Cas>{
             {std::string(59, 'a'), std::nullopt},
             {soixante, soixante},
             {"  " + soixante + "\n", soixante},
             {"«\u00a0" + PHRASE + "\u00a0»", PHRASE},
             {"**" + PHRASE + "**", PHRASE},
             {"\"_" + PHRASE + "_\"", PHRASE},
             {"«" + std::string(58, 'a') + "»", std::nullopt}, // the marks do not count
             {"Désolé, je ne peux pas résumer ce film car je ne dispose d'aucune information.", std::nullopt},
             {"INCONNU : aucune information sur ce titre dans ce que je connais de ce cinéma-là.", std::nullopt},
             {"I don't know this film; any summary I wrote would be invented from scratch here.", std::nullopt},
             {"Je ne connais pas ce film et préfère ne rien inventer à son sujet pour le moment.", std::nullopt},
         }) {
        EXPECT_EQ(resume_ia_retenu(c.texte), c.attendu) << c.texte;
    }

    // A long answer is cut at a sentence end, within 1200 characters.
    std::string long_texte;
    while (long_texte.size() < 3000)
        long_texte += PHRASE + " ";
    auto court = resume_ia_retenu(long_texte);
    ASSERT_TRUE(court);
    EXPECT_LE(caracteres::nb_caracteres(*court), 1200u);
    EXPECT_TRUE(court->ends_with("eux. […]")) << *court;
    EXPECT_GT(court->size(), 900u);

    // What the page sends is stored as kept, with the time of the answer.
    BibliothequeResumes b(catalogue());
    ASSERT_TRUE(resume_ia_rendre(b.contexte, "film:Q1", std::string(59, 'a'), "PC", MAINTENANT));
    EXPECT_EQ(b.resume("film:Q1"), (ResumeIa{std::nullopt, MAINTENANT}));
    ASSERT_TRUE(resume_ia_rendre(b.contexte, "film:Q1", "**" + PHRASE + "**", "PC", MAINTENANT + 1));
    EXPECT_EQ(b.resume("film:Q1"), (ResumeIa{PHRASE, MAINTENANT + 1}));
}

} // namespace
} // namespace zizuze::mediatheque
