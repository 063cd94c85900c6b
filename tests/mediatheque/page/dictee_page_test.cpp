// The page's side of the dictation bridge: against a producer that found no speech-to-text
// service on this PC, and on a bridge of its own for the queue's rules.
#include "mediatheque/page/dictee_page.hpp"

#include "coquille/texte.hpp"
#include "mediatheque/dictee/dictee.hpp"
#include "support/environnement.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <future>
#include <thread>

namespace zizuze::mediatheque {
namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;
using mediatheque::dictee::PontDictee;
using mediatheque::dictee::ReponseDictee;

// A short 16 kHz mono recording the producer's checks accept.
std::vector<std::uint8_t> enregistrement()
{
    const std::uint32_t donnees = 6400;
    std::vector<std::uint8_t> w;
    auto mot = [&](std::uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            w.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    auto texte = [&](const char* t) { w.insert(w.end(), t, t + 4); };
    texte("RIFF");
    mot(36 + donnees, 4);
    texte("WAVE");
    texte("fmt ");
    mot(16, 4);
    mot(1, 2);
    mot(1, 2);
    mot(16000, 4);
    mot(32000, 4);
    mot(2, 2);
    mot(16, 2);
    texte("data");
    mot(donnees, 4);
    for (std::uint32_t i = 0; i < donnees; ++i)
        w.push_back(static_cast<std::uint8_t>(i * 7));
    return w;
}

// A queued job and its producer's answer slot, as the producer leaves them.
std::future<ReponseDictee> deposer(PontDictee& pont, std::string id, std::vector<std::uint8_t> audio,
                                   std::optional<std::string> langue = std::nullopt)
{
    std::lock_guard l(pont.verrou);
    pont.donnees.travaux.push_back({id, std::move(audio), std::move(langue)});
    return pont.donnees.attentes[id].get_future();
}

TEST(DicteePage, LeProducteurSansServiceObtientLeTexteDeLaPage)
{
    test::EnvironnementIsole env;
    env.definir("ZIZUZE_WHISPER_LOCAL", "127.0.0.1:1"); // nothing listens there
    const auto wav = enregistrement();
    auto& pont = mediatheque::dictee::pont_dictee();

    // No page has waited yet: the producer does not queue anything.
    auto sans_page = mediatheque::dictee::dictee_transcrire(wav, "fr");
    ASSERT_FALSE(sans_page);
    EXPECT_NE(sans_page.error().find("appli PC sans page connectée"), std::string::npos) << sans_page.error();

    // The page's first wait times out empty, and counts as its presence.
    EXPECT_EQ(dictee_page_attendre(pont, 50ms), nullptr);
    auto producteur = std::async(std::launch::async, [&] { return mediatheque::dictee::dictee_transcrire(wav, "fr"); });
    auto travail = dictee_page_attendre(pont, 10s);
    ASSERT_TRUE(travail.is_object()) << travail.dump();
    EXPECT_EQ(travail["langue"], "fr");
    EXPECT_EQ(coquille::base64_decoder(travail["audio"].get<std::string>()), wav);
    {
        std::lock_guard l(pont.verrou);
        EXPECT_TRUE(pont.donnees.travaux.empty()); // handed over, not kept
    }
    dictee_page_rendre(pont, travail["id"].get<std::string>(), "  bonjour tout le monde \n", std::nullopt);
    auto texte = producteur.get();
    ASSERT_TRUE(texte) << texte.error();
    EXPECT_EQ(*texte, "bonjour tout le monde");

    // The page's failure reaches the producer beside the service's.
    producteur = std::async(std::launch::async, [&] { return mediatheque::dictee::dictee_transcrire(wav, std::nullopt); });
    travail = dictee_page_attendre(pont, 10s);
    ASSERT_TRUE(travail.is_object());
    EXPECT_EQ(travail["langue"], nullptr);
    dictee_page_rendre(pont, travail["id"].get<std::string>(), std::nullopt, "micro coupé");
    auto echec = producteur.get();
    ASSERT_FALSE(echec);
    EXPECT_TRUE(echec.error().ends_with(" ; micro coupé")) << echec.error();
}

TEST(DicteePage, FileEtReponses)
{
    PontDictee pont;
    auto un = deposer(pont, "d1", {1, 2, 3}, "en");
    auto deux = deposer(pont, "d2", {4, 5});
    EXPECT_EQ(dictee_page_attendre(pont, 0ms), Json({{"id", "d1"}, {"langue", "en"}, {"audio", "AQID"}}));
    EXPECT_EQ(dictee_page_attendre(pont, 0ms), Json({{"id", "d2"}, {"langue", nullptr}, {"audio", "BAU="}}));
    {
        std::lock_guard l(pont.verrou);
        EXPECT_TRUE(pont.donnees.derniere_attente.has_value());
    }

    struct Cas {
        std::optional<std::string> texte, erreur;
        ReponseDictee attendu;
    };
    for (const auto& c : std::vector<Cas>{{std::nullopt, std::nullopt, std::unexpected(std::string("échec"))},
                                          {"", "ignorée", std::string()},
                                          {std::string(400, 'a'), std::nullopt, std::string(300, 'a')},
                                          {std::nullopt, " tel quel ", std::unexpected(std::string(" tel quel "))}}) {
        auto f = deposer(pont, "r", {});
        EXPECT_EQ(dictee_page_attendre(pont, 0ms)["id"], "r");
        dictee_page_rendre(pont, "r", c.texte, c.erreur);
        ASSERT_EQ(f.wait_for(0s), std::future_status::ready);
        EXPECT_EQ(f.get(), c.attendu);
    }

    // An id without a slot (never issued, or already answered) changes nothing.
    dictee_page_rendre(pont, "d1", "bonjour", std::nullopt);
    dictee_page_rendre(pont, "d1", "encore", std::nullopt);
    dictee_page_rendre(pont, "d404", "personne", std::nullopt);
    EXPECT_EQ(un.get(), ReponseDictee("bonjour"));
    {
        std::lock_guard l(pont.verrou);
        EXPECT_EQ(pont.donnees.attentes.size(), 1u); // d2's
        EXPECT_TRUE(pont.donnees.travaux.empty());
    }

    // A waiting page is woken by a job queued meanwhile.
    auto page = std::async(std::launch::async, [&] { return dictee_page_attendre(pont, 10s); });
    std::this_thread::sleep_for(100ms);
    auto trois = deposer(pont, "d3", {9});
    pont.reveil.notify_all();
    EXPECT_EQ(page.get()["id"], "d3");

    // An unusable bridge answers null at once.
    pont.empoisonne = true;
    auto debut = std::chrono::steady_clock::now();
    EXPECT_EQ(dictee_page_attendre(pont, 60s), nullptr);
    EXPECT_LT(std::chrono::steady_clock::now() - debut, 30s);
    (void)deux;
    (void)trois;
}

} // namespace
} // namespace zizuze::mediatheque
