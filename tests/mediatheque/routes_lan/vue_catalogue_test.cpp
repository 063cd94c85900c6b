// The children's view of the catalogue: the item rules, the trimmed series, groups and sagas,
// the cache shared between requests, and the per-item check; then the query rules of the
// media routes.
#include "mediatheque/enregistrements/etat.hpp"
#include "mediatheque/routes_lan/parametres.hpp"
#include "mediatheque/routes_lan/routes.hpp"
#include "mediatheque/routes_lan/vue_catalogue.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace zizuze::ecrans;
using namespace zizuze::mediatheque;
using Json = nlohmann::json;

namespace {

std::shared_ptr<const std::string> instantane(const Json& j) { return std::make_shared<const std::string>(j.dump()); }

TEST(FiltreEnfant, RegleParRegle)
{
    struct Cas {
        const char* element;
        std::uint8_t age;
        bool automatique;
        bool montre;
    };
    const Cas cas[] = {
        {R"({"pourEnfants":false,"classification":0})", 16, true, false},
        {R"({"pourEnfants":true,"classification":16})", 0, true, true},
        {R"({"id":"aa","classification":18})", 0, true, true},          // allowed list wins over the rating
        {R"({"id":"AA","classification":18})", 0, true, false},         // compared byte for byte
        {R"({"id":"aa","pourEnfants":false})", 16, true, false},        // ...but not over a "no"
        {R"({"dossierEnfants":true,"famille":true})", 0, true, true},
        {R"({"famille":true,"classification":0})", 16, true, false},
        {R"({"jeunesse":true})", 0, true, true},
        {R"({"jeunesse":true,"classification":null})", 0, true, true},
        {R"({"jeunesse":true})", 16, false, false},
        {R"({"spectacle":true,"classification":0})", 0, true, true},
        {R"({"spectacle":true,"classification":6})", 16, true, false},
        {R"({"spectacle":true,"classification":0})", 16, false, false},
        {R"({"classification":12})", 12, true, true},
        {R"({"classification":12})", 16, true, true},
        {R"({"classification":12})", 10, true, false},
        {R"({"classification":12})", 0, true, false},
        {R"({"classification":12.0})", 16, true, false}, // not a whole number: no rating
        {R"({"classification":"12"})", 16, true, false},
        {R"({"classification":-1})", 16, true, false},
        {R"({})", 16, true, false},
        {R"("aa")", 16, true, false},
    };
    const std::vector<std::string> ids{"aa"};
    for (const auto& c : cas)
        EXPECT_EQ(filtre_enfant(Json::parse(c.element), c.age, ids, c.automatique), c.montre)
            << c.element << " age " << int(c.age) << " auto " << c.automatique;
}

TEST(VueCatalogue, SeriesGroupesEtSagasTaillesALaVue)
{
    const Json cat = {
        {"enfants", {{"auto", false}}},
        {"films",
         {{{"id", "f1"}, {"classification", 0}, {"versions", {{{"id", "f1v"}}}}},
          {{"id", "f2"}, {"classification", 16}},
          {{"id", "f3"}, {"jeunesse", true}}}},
        {"series",
         {{{"id", "s1"},
           {"saisons",
            {{{"episodes", {{{"id", "e1"}, {"classification", 16}}}}},
             {{"episodes", {{{"id", "e2"}, {"classification", 0}}, {{"id", "e3"}, {"classification", 16}}}}}}}},
          {{"id", "s2"}, {"saisons", {{{"episodes", {{{"id", "e4"}, {"classification", 16}}}}}}}},
          {{"id", "s3"}}}},
        {"souvenirs",
         {{{"videos", {{{"id", "v1"}, {"dossierEnfants", true}, {"versions", {{{"id", "v1x"}}}}}}}},
          {{"videos", {{{"id", "v2"}}}}}}},
        {"sagas",
         {{{"films", {"f1", "f2", "f3"}},
           {"chrono", {"f2", "f1"}},
           {"quand", {{"f1", 1}, {"f2", 2}}},
           {"manquants", {"x"}},
           {"total", 3}},
          {{"films", {"f2"}}}}},
        {"aVerifier", {{{"id", "f2"}}}},
        {"autre", "gardé"},
    };
    const auto vue = vue_catalogue_faire(instantane(cat), Enfant{0, {}});
    const auto j = Json::parse(vue->corps);
    EXPECT_EQ(j["films"], Json::parse(R"([{"classification":0,"id":"f1","versions":[{"id":"f1v"}]}])"));
    ASSERT_EQ(j["series"].size(), 1u) << j["series"];
    EXPECT_EQ(j["series"][0]["id"], "s1");
    EXPECT_EQ(j["series"][0]["saisons"], Json::parse(R"([{"episodes":[{"classification":0,"id":"e2"}]}])"));
    EXPECT_EQ(j["souvenirs"].size(), 1u);
    EXPECT_EQ(j["sagas"], Json::parse(R"([{"chrono":["f1"],"films":["f1"],"manquants":[],"quand":{"f1":1},"total":null}])"));
    EXPECT_EQ(j["aVerifier"], Json::array());
    EXPECT_EQ(j["profilEnfant"], true);
    EXPECT_EQ(j["autre"], "gardé");
    // Souvenirs give their own id only; films and episodes their versions too.
    const std::unordered_set<std::string> attendus{"f1", "f1v", "e2", "s1", "v1"};
    EXPECT_EQ(vue->permis, attendus);
    EXPECT_EQ(vue->corps, Json::parse(vue->corps).dump()) << "compact, keys in byte order";
}

TEST(VueCatalogue, TexteIllisibleOuVide)
{
    for (const char* texte : {"{pas du json", "", "[1,2]"}) {
        const auto vue = vue_catalogue_faire(std::make_shared<const std::string>(texte), Enfant{16, {"aa"}});
        EXPECT_EQ(vue->corps,
                  R"({"aVerifier":[],"films":null,"profilEnfant":true,"sagas":null,"series":null,"souvenirs":null})")
            << texte;
        EXPECT_TRUE(vue->permis.empty());
    }
}

TEST(VueCatalogue, CacheParInstantaneEtProfil)
{
    ServiceLan contexte;
    const Json cat = {{"films", {{{"id", "f1"}, {"classification", 0}}, {{"id", "f2"}, {"classification", 12}}}}};
    const auto a = instantane(cat);
    const auto v1 = vue_catalogue_enfant(contexte, a, Enfant{0, {}});
    EXPECT_EQ(vue_catalogue_enfant(contexte, a, Enfant{0, {}}), v1) << "same snapshot, same profile: one view";
    EXPECT_NE(vue_catalogue_enfant(contexte, a, Enfant{12, {}}), v1);
    EXPECT_NE(vue_catalogue_enfant(contexte, a, Enfant{0, {"f2"}}), v1);
    // An equal text in another snapshot object is a new snapshot: the old views leave.
    const auto b = instantane(cat);
    const auto v2 = vue_catalogue_enfant(contexte, b, Enfant{0, {}});
    EXPECT_NE(v2, v1);
    EXPECT_EQ(contexte.vues_catalogue.verrouiller()->size(), 1u);
    // At most eight views, the oldest dropped first.
    for (std::uint8_t i = 1; i <= 8; ++i)
        vue_catalogue_enfant(contexte, b, Enfant{0, {std::string(1, static_cast<char>('a' + i))}});
    {
        auto cache = contexte.vues_catalogue.verrouiller();
        ASSERT_EQ(cache->size(), VUES_CATALOGUE_MAX);
        EXPECT_EQ((*cache)[0]->profil.ids, std::vector<std::string>{"b"});
    }
    EXPECT_NE(vue_catalogue_enfant(contexte, b, Enfant{0, {}}), v2) << "dropped, so made again";
    EXPECT_EQ(v1->permis.size(), 1u) << "a view still held keeps working";
}

TEST(VueCatalogue, MediaPermisSansMediatheque)
{
    // Without a library the child reaches nothing; adults and guests everything.
    ContexteServeur contexte;
    EXPECT_FALSE(media_permis(contexte, Enfant{16, {"aa"}}, "aa"));
    EXPECT_TRUE(media_permis(contexte, Adulte{}, "aa.1"));
    EXPECT_TRUE(media_permis(contexte, Invite{}, "zz"));
}

// A stream that nothing reads or writes (the read routes below answer as a whole).
class FluxMuet : public Flux {
public:
    std::expected<std::size_t, ErreurFlux> lire(char*, std::size_t) override { return 0; }
    std::expected<void, ErreurFlux> ecrire_tout(std::string_view) override { return {}; }
    std::expected<void, ErreurFlux> vider() override { return {}; }
    std::expected<void, ErreurFlux> regler_delai_lecture(std::chrono::milliseconds) override { return {}; }
    void regler_echeance(std::optional<std::chrono::steady_clock::time_point>) override {}
};

TEST(RoutesMediatheque, CatalogueAvantLaPremiereConstruction)
{
    ContexteServeur contexte;
    poser_service_lan(contexte, std::make_shared<zizuze::mediatheque::ContexteMediatheque>(std::nullopt));
    FluxMuet flux;
    for (const Profil& profil : {Profil(Adulte{}), Profil(Enfant{0, {}})}) {
        const auto requete = lire_requete("GET /zizuze/v1/mediatheque/catalogue HTTP/1.1");
        ASSERT_TRUE(requete);
        std::string debut;
        AppelRoute appel{flux, *requete, debut, contexte, true, profil, false};
        auto issue = routes_mediatheque(appel);
        const auto* r = std::get_if<ReponseEcrans>(&issue);
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->statut, 202);
        EXPECT_EQ(r->corps, R"({"enCours":true})");
    }
}

TEST(ParametresMediatheque, IdsNombresTextesCourtsLangues)
{
    EXPECT_TRUE(id_media_route_valide(std::string(64, 'a')));
    EXPECT_TRUE(id_media_route_valide("Ab9.1"));
    for (const std::string& id : {std::string(65, 'a'), std::string(), std::string("a-b"), std::string("a/b"),
                                 std::string("a b"), std::string("é")})
        EXPECT_FALSE(id_media_route_valide(id)) << id;

    struct Nombre {
        const char* texte;
        std::optional<std::uint64_t> valeur;
    };
    const Nombre nombres[] = {{"12", 12},  {"+12", 12},       {"0", 0},         {"+", {}},
                              {"-", {}},   {"", {}},          {"-1", {}},       {"1a", {}},
                              {"++1", {}}, {" 1", {}},        {"18446744073709551615", 18446744073709551615ull},
                              {"18446744073709551616", {}}};
    for (const auto& n : nombres)
        EXPECT_EQ(nombre_entier(n.texte), n.valeur) << n.texte;
    EXPECT_EQ(nombre_entier_32("4294967295"), 4294967295u);
    EXPECT_EQ(nombre_entier_32("4294967296"), std::nullopt);
    EXPECT_EQ(nombre_entier_32("+640"), 640u);

    EXPECT_EQ(ecrans_texte_court(std::string(80, 'a')), std::string(80, 'a'));
    EXPECT_EQ(ecrans_texte_court(std::string(81, 'a')), std::nullopt);
    EXPECT_EQ(ecrans_texte_court("a b"), std::nullopt);
    EXPECT_EQ(ecrans_texte_court(std::nullopt), std::nullopt);

    EXPECT_EQ(langue_dictee("fr"), "fr");
    for (const char* l : {"FR", "fra", "f", "", "f1"})
        EXPECT_EQ(langue_dictee(l), std::nullopt) << l;

    EXPECT_EQ(type_affiche("\x89PNG\r\n"), "image/png");
    EXPECT_EQ(type_affiche("RIFF....WEBP"), "image/webp");
    EXPECT_EQ(type_affiche("abc"), "image/jpeg");
    EXPECT_EQ(type_affiche("\xff\xd8\xff\xe0"), "image/jpeg");
}

} // namespace
