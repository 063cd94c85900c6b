#include "coquille/fils/canal.hpp"
#include "coquille/erreurs.hpp"
#include "coquille/relais.hpp"
#include "coquille/systeme.hpp"
#include "coquille/valeurs.hpp"
#include "coquille/valeurs_json.hpp"

#include <gtest/gtest.h>

#include <thread>

using namespace zizuze::coquille;
using nlohmann::json;

TEST(BilletRelais, FormeEtSignature)
{
    zizuze::plateforme::Verrou<std::optional<Octets>> cle;
    auto compte = [] { return std::optional<std::string>("ABC-def-01"); };
    EXPECT_EQ(billet_relais(cle, compte, "ecran1", "wss://relais.exemple/ws"), std::nullopt);
    *cle.verrouiller() = Octets{1, 2, 3};
    EXPECT_EQ(billet_relais(cle, [] { return std::optional<std::string>(); }, "ecran1", "wss://r/ws"), std::nullopt);

    auto avant = maintenant_s();
    auto b = billet_relais(cle, compte, "ecran1", "wss://relais.exemple/ws");
    auto apres = maintenant_s();
    ASSERT_TRUE(b);
    EXPECT_EQ(b->first, "wss://relais.exemple/ws");
    const std::string& billet = b->second;
    ASSERT_EQ(billet.rfind("pr2.abc-def-01.ecran1.", 0), 0u) << billet;
    auto point = billet.rfind('.');
    std::string charge = billet.substr(0, point);
    std::string signature = billet.substr(point + 1);
    auto t = std::stoull(charge.substr(std::string("pr2.abc-def-01.ecran1.").size()));
    EXPECT_GE(t, avant);
    EXPECT_LE(t, apres);
    EXPECT_EQ(signature.size(), 43u);
    EXPECT_EQ(signature, base64url_sans_bourrage(empreinte_hmac(Octets{1, 2, 3}, {charge})));
}

TEST(FormesRelais, ErreursDuLien)
{
    EXPECT_EQ((ErreurTunnel{ErreurTunnel::Genre::Refus, 403, ""}.forme()), "Refus(403)");
    EXPECT_EQ((ErreurTunnel{ErreurTunnel::Genre::Reseau, 0, texte_erreur_systeme(ECONNREFUSED)}.forme()),
              "Reseau(" + texte_erreur_systeme(ECONNREFUSED) + ")");
    EXPECT_EQ((FinLien{FinLien::Genre::Arret, 0}.forme()), "Arret");
    EXPECT_EQ((FinLien{FinLien::Genre::Reseau, 0}.forme()), "Reseau");
    EXPECT_EQ((FinLien{FinLien::Genre::Refus, 401}.forme()), "Refus(401)");
    EXPECT_EQ((FinLien{FinLien::Genre::Ferme, 1000}.forme()), "Ferme(1000)");
}

TEST(Valeurs, PortsEtTextes)
{
    struct Cas {
        std::optional<std::string_view> texte;
        std::optional<std::uint16_t> port;
    };
    const Cas cas[] = {{std::nullopt, std::nullopt}, {"8080", 8080}, {"+443", 443}, {"0", 0},
                       {"65535", 65535},             {"65536", std::nullopt}, {"", std::nullopt},
                       {"+", std::nullopt},          {"-1", std::nullopt},    {" 80", std::nullopt},
                       {"99999999999999999999", std::nullopt}};
    for (const auto& c : cas)
        EXPECT_EQ(port_option(c.texte), c.port) << (c.texte ? *c.texte : "(aucun)");

    EXPECT_EQ(mediatheque_texte_200(std::nullopt), std::nullopt);
    auto r = mediatheque_texte_200(std::pair{std::string("a\tb") + std::string(300, 'c'), 7u});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->first, "ab" + std::string(198, 'c'));
    EXPECT_EQ(r->second, 7u);
}

TEST(Valeurs, Json)
{
    std::string k(32, 'a'), K(32, 'F');
    json v = json::array({k, 5, "court", K, std::string(31, 'a') + "g", nullptr, std::string(33, 'a')});
    EXPECT_EQ(saga_cles_32(v), (std::vector<std::string>{k, K}));
    EXPECT_EQ(saga_cles_32(json::object()), std::vector<std::string>{});
    EXPECT_EQ(saga_cles_32(std::nullopt), std::nullopt);
    json beaucoup = json::array();
    for (int i = 0; i < 250; ++i)
        beaucoup.push_back(k);
    EXPECT_EQ(saga_cles_32(beaucoup)->size(), 200u);

    EXPECT_EQ(texte_en_json(std::nullopt), json(nullptr));
    EXPECT_EQ(texte_en_json("x").dump(), "\"x\"");
    EXPECT_EQ(erreur_type_attendu(json::array(), "Copie"), "invalid type: sequence, expected struct Copie");
    EXPECT_EQ(erreur_type_attendu(json("x"), "Compte"), "invalid type: string \"x\", expected struct Compte");
    // A text built in code may hold bytes that are not UTF-8: replaced, never thrown.
    EXPECT_EQ(erreur_type_attendu(json(std::string("a\xff")), "Compte"),
              "invalid type: string \"a\xef\xbf\xbd\", expected struct Compte");
}

TEST(Erreurs, EnTexte)
{
    std::expected<int, std::error_code> ko = std::unexpected(std::error_code(ENOENT, std::system_category()));
    auto r = erreur_en_texte(ko);
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find("(os error 2)"), std::string::npos);
    EXPECT_EQ(erreur_en_texte(std::expected<int, std::error_code>(4)).value(), 4);
    EXPECT_EQ(erreur_option_texte(std::nullopt), std::nullopt);
    EXPECT_EQ(erreur_option_texte(std::error_code(EACCES, std::generic_category())), texte_erreur_systeme(EACCES));
    std::expected<int, unsigned long> tls = std::unexpected(0x0A000086UL);
    EXPECT_FALSE(erreur_tls_texte(tls).error().empty());
}

TEST(Canal, BorneEtFin)
{
    auto [e, r] = canal<int>(2);
    std::thread producteur([e = std::move(e)]() mutable {
        for (int i = 0; i < 100; ++i)
            ASSERT_TRUE(e.envoyer(i));
    });
    int attendu = 0;
    while (auto v = r.recevoir())
        EXPECT_EQ(*v, attendu++);
    producteur.join();
    EXPECT_EQ(attendu, 100);

    auto [e2, r2] = canal<int>(1);
    auto copie = e2;
    e2.liberer();
    auto [v, fin] = r2.recevoir_jusqua(std::chrono::steady_clock::now() + std::chrono::milliseconds(20));
    EXPECT_EQ(v, std::nullopt);
    EXPECT_EQ(fin, FinReception::Delai);  // a copy of the sender is still alive
    ASSERT_TRUE(copie.envoyer(1));
    r2.fermer();
    EXPECT_FALSE(copie.envoyer(2));  // does not block on the full channel once nobody reads
}

TEST(Valeurs, ChampEntierPositif)
{
    // Parsed JSON holds positives as unsigned; a value built in code holds them as signed.
    const json lu = json::parse(
        R"({"n":42,"max":18446744073709551615,"zero":0,"negatif":-3,"fraction":12.5,"rond":5.0,"texte":"7","vrai":true,"nul":null})");
    struct Cas {
        json objet;
        const char* cle;
        std::uint64_t attendu;
    };
    const Cas cas[] = {
        {lu, "n", 42},
        {lu, "max", UINT64_MAX},
        {lu, "zero", 0},
        {lu, "negatif", 0},
        {lu, "fraction", 0},
        {lu, "rond", 0},
        {lu, "texte", 0},
        {lu, "vrai", 0},
        {lu, "nul", 0},
        {lu, "absent", 0},
        {json{{"n", std::int64_t{9}}}, "n", 9},
        {json{{"n", std::int64_t{-9}}}, "n", 0},
        {json::array({1, 2}), "n", 0},
        {json(3), "n", 0},
        {json(nullptr), "n", 0},
    };
    for (const auto& c : cas)
        EXPECT_EQ(champ_entier_positif(c.objet, c.cle), c.attendu) << c.objet.dump() << " / " << c.cle;
}
