// Children settings, natures and the folder view, over the walk records of a small library.
#include "monde_requetes.hpp"

#include "mediatheque/requetes/reglages_dossiers.hpp"

using namespace zizuze::mediatheque;
using namespace zizuze::mediatheque::essai;
using Json = nlohmann::json;

namespace {

const std::string EPISODE = "11112222333344445555666677778888";
const std::string SERIE = "s0123456789abcdef0123";

void preparer(MondeRequetes& m)
{
    auto etat = mediatheque_verrouiller(*m.contexte);
    etat->dossiers = {{"Films", m.bibliotheque.chemin, false}};
    etat->parcours = {DossierParcouru{"Films/Dessins animés", "Dessins animés", "Films", {{"a.mkv", 1, 1}, {"b.mkv", 1, 1}}, {}, false},
                      DossierParcouru{"Films/Dessins animés/Vieux", "Dessins animés/Vieux", "Films", {{"c.mkv", 1, 1}}, {}, false}};
    etat->catalogue->saisons_episodes = {{EPISODE}};
    etat->catalogue->series_ids = {SERIE};
    etat->catalogue->a_trier = 4;
}

} // namespace

TEST(Reglages, EnfantsDepuisLesTelephones)
{
    MondeRequetes m;
    preparer(m);
    struct Cas {
        Json corps;
        bool proprietaire;
        std::uint16_t statut;
        const char* texte;
    };
    Json cent = Json::array(), cent_un = Json::array();
    for (int i = 0; i < 100; ++i)
        cent.push_back("Films");
    cent_un = cent;
    cent_un.push_back("Films");
    const Cas cas[] = {
        {Json::array(), true, 400, "objet JSON attendu"},
        {Json{{"auto", 1}}, true, 400, "auto : vrai ou faux"},
        {Json{{"dossiers", cent_un}}, true, 400, "dossiers : liste attendue (100 au plus)"},
        {Json{{"dossiers", Json::array({1})}}, true, 400, "dossiers : textes attendus"},
        {Json{{"titre", 1}}, true, 400, "titre : objet attendu"},
        {Json{{"titre", {{"id", "S0123456789abcdef0123"}, {"permis", true}}}}, true, 400, "titre : identifiant invalide"},
        {Json{{"titre", {{"id", SERIE}}}}, true, 400, "titre : permis vrai, faux ou null"},
        {Json::object(), true, 400, "rien à régler"},
        {Json{{"auto", false}}, false, 403, "seulement depuis le téléphone du propriétaire"},
        {Json{{"dossiers", Json::array({"Films/Dessins animés/"})}}, true, 400, "dossier inconnu"},
        {Json{{"titre", {{"id", ID_AUTRE}, {"permis", false}}}}, false, 404, "titre inconnu"},
    };
    for (const auto& k : cas) {
        auto r = telephone_regler_enfants(*m.contexte, k.corps, k.proprietaire, "PC");
        ASSERT_FALSE(r) << k.corps;
        EXPECT_EQ(r.error(), (RefusTelephone{k.statut, k.texte})) << k.corps;
    }

    auto r = telephone_regler_enfants(*m.contexte, Json{{"auto", false}, {"dossiers", cent}}, true, "PC");
    ASSERT_TRUE(r) << r.error().texte;
    EXPECT_EQ((*r)["ok"], true);
    EXPECT_TRUE((*r)["generation"].is_number());
    {
        auto etat = mediatheque_verrouiller(*m.contexte);
        EXPECT_FALSE(etat->reglage.auto_enfants);
        EXPECT_EQ(etat->reglage.enfants, std::vector<std::string>{"Films"});
    }
    // A title alone is accepted from any phone; null removes the choice.
    preparer(m);
    ASSERT_TRUE(telephone_regler_enfants(*m.contexte, Json{{"titre", {{"id", SERIE}, {"permis", false}}}}, false, "PC"));
    EXPECT_EQ(mediatheque_verrouiller(*m.contexte)->reglage.pour_enfants.at(SERIE), false);
    preparer(m);
    ASSERT_TRUE(telephone_regler_enfants(*m.contexte, Json{{"titre", {{"id", SERIE}, {"permis", nullptr}}}}, false, "PC"));
    EXPECT_TRUE(mediatheque_verrouiller(*m.contexte)->reglage.pour_enfants.empty());

    // 20,000 stored: a change of a present one passes, a new one does not.
    preparer(m);
    {
        auto etat = mediatheque_verrouiller(*m.contexte);
        for (int i = 0; i < 20000; ++i)
            etat->reglage.pour_enfants[fmt::format("{:032x}", i + 1)] = true;
        etat->reglage.pour_enfants[ID] = true;
        etat->catalogue->tables.medias[fmt::format("{:032x}", 1)] = "x";
    }
    EXPECT_EQ(telephone_regler_enfants(*m.contexte, Json{{"titre", {{"id", SERIE}, {"permis", true}}}}, true, "PC")
                  .error(),
              (RefusTelephone{507, "trop de choix enregistrés"}));
    EXPECT_TRUE(telephone_regler_enfants(*m.contexte,
                                         Json{{"titre", {{"id", fmt::format("{:032x}", 1)}, {"permis", false}}}},
                                         true, "PC"));
}

TEST(Reglages, NaturesEtVueDesDossiers)
{
    MondeRequetes m;
    preparer(m);
    struct Cas {
        Json corps;
        std::uint16_t statut;
        const char* texte;
    };
    const Cas cas[] = {
        {Json::array(), 400, "média invalide"},
        {Json{{"media", EPISODE}, {"nature", "HorsSerie"}}, 400, "nature inconnue"},
        {Json{{"media", EPISODE}, {"nature", 1}}, 400, "nature inconnue"},
        {Json{{"media", ID_AUTRE}, {"nature", "canon"}}, 404, "épisode inconnu"},
    };
    for (const auto& k : cas)
        EXPECT_EQ(telephone_regler_nature(*m.contexte, k.corps, "PC").error(), (RefusTelephone{k.statut, k.texte}))
            << k.corps;
    ASSERT_TRUE(telephone_regler_nature(*m.contexte, Json{{"media", EPISODE}, {"nature", "horsSerie"}}, "PC"));
    EXPECT_EQ(mediatheque_verrouiller(*m.contexte)->reglage.natures.at(EPISODE), "horsSerie");
    preparer(m);
    ASSERT_TRUE(telephone_regler_nature(*m.contexte, Json{{"media", EPISODE}}, "PC"));
    EXPECT_TRUE(mediatheque_verrouiller(*m.contexte)->reglage.natures.empty());

    preparer(m);
    {
        auto etat = mediatheque_verrouiller(*m.contexte);
        etat->reglage.enfants = {"Films/Dessins animés"};
        etat->reglage.famille = {"Films"};
    }
    auto vue = telephone_dossiers_json(*m.contexte);
    EXPECT_EQ(vue["aTrier"], 4);
    EXPECT_EQ(vue.dump(), Json::parse(vue.dump()).dump()); // ordered members
    ASSERT_EQ(vue["dossiers"].size(), 2u) << vue;
    EXPECT_EQ(vue["dossiers"][0], (Json{{"chemin", "Films"}, {"enfants", false}, {"famille", true}, {"titres", 3}}));
    EXPECT_EQ(vue["dossiers"][1],
              (Json{{"chemin", "Films/Dessins animés"}, {"enfants", true}, {"famille", false}, {"titres", 3}}));
}

TEST(Reglages, DossiersAjoutesEtRetires)
{
    MondeRequetes m;
    preparer(m);
    {
        auto etat = mediatheque_verrouiller(*m.contexte);
        etat->reglage.famille = {"Films", "Films/Dessins animés", "Films anciens"};
        etat->reglage.enfants = {"Films/Dessins animés", "Films anciens/x"};
    }
    ASSERT_TRUE(reglage_retirer_dossier(*m.contexte, "Films"));
    {
        auto etat = mediatheque_verrouiller(*m.contexte);
        EXPECT_EQ(etat->reglage.famille, std::vector<std::string>{"Films anciens"});
        EXPECT_EQ(etat->reglage.enfants, std::vector<std::string>{"Films anciens/x"});
    }
    ASSERT_TRUE(reglage_ajouter_dossier(*m.contexte, "Films", "PC"));
    EXPECT_EQ(mediatheque_verrouiller(*m.contexte)->reglage.enfants,
              (std::vector<std::string>{"Films", "Films anciens/x"}));
    EXPECT_NE(lire(m.donnees.chemin / FICHIER_REGLAGE).find("Films anciens/x"), std::string::npos);
}
