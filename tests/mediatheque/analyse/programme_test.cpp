// The real brenza-desktop, headless: the main window shares a folder of generated videos, the
// server hands it to the library, whose work thread runs the analysis pass; the saved cache
// then holds the probes, the ASS effects and the markers the pass found.
#include "bibliotheque_generee.hpp"
#include "mediatheque/enregistrements/cache/cache.hpp"
#include "support/environnement.hpp"
#include "support/lancement.hpp"

#include <gtest/gtest.h>

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace zizuze {
namespace {

std::optional<fs::path> trouver(const fs::path& racine, const std::string& nom)
{
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(racine, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        if (it->path().filename() == nom)
            return it->path();
    return std::nullopt;
}

// The cache once every video has its markers computed.
std::optional<mediatheque::Cache> cache_fini(const fs::path& home)
{
    const auto f = trouver(home, "mediatheque-cache.json");
    if (!f)
        return std::nullopt;
    auto cache = mediatheque::cache_lire_json(test::lire_fichier(*f));
    if (!cache || cache->videos.size() != 6)
        return std::nullopt;
    for (const auto& [chemin, e] : cache->videos)
        if (!e.reperes || e.reperes->version != 1)
            return std::nullopt;
    return *cache;
}

TEST(ProgrammeAnalyse, LePartageDUnDossierLanceLaPasse)
{
    test::EnvironnementIsole env;
    env.definir("ZIZUZE_CADRE", "sans-tete");
    env.definir("ZIZUZE_MEDIATHEQUE_HORS_LIGNE", "1");
    const auto partage = env.home() / "Vidéos";
    test::bibliotheque_generer(partage);
    const auto reponses = env.temporaire() / "reponses.jsonl";
    env.definir("ZIZUZE_SANS_TETE_REPONSES", reponses.string());
    env.definir("ZIZUZE_SANS_TETE_SCENARIO", "dossier-choisi " + partage.string() + "\n" +
                                                 "appeler main ecrans_ajouter_dossier {}\n"
                                                 "appeler main ecrans_regler {\"actif\":true}\n");
    const auto journal = env.temporaire() / "journal.txt";
    test::Lancement appli({test::programme_brenza().string()}, journal);
    ASSERT_TRUE(appli.lance());

    std::optional<mediatheque::Cache> cache;
    ASSERT_TRUE(test::attendre([&] { return (cache = cache_fini(env.home())).has_value(); }, 240s))
        << test::lire_fichier(journal);
    const auto& v = cache->videos;
    const auto prefixe = std::string("Vidéos/");
    const auto& film = v.at(prefixe + "Films/Noir.2020.mkv");
    ASSERT_TRUE(film.reperes->reperes);
    EXPECT_EQ(film.reperes->reperes->source, "ffmpeg");
    EXPECT_EQ(film.reperes->reperes->generique, test::DEBUT_NOIR_FILM);
    const auto& episode = v.at(prefixe + "Series/Essai/Saison 1/Essai.S01E02.mkv");
    ASSERT_TRUE(episode.reperes->reperes);
    EXPECT_EQ(episode.reperes->reperes->source, "empreinte");
    ASSERT_TRUE(episode.reperes->reperes->intro);
    EXPECT_NEAR(episode.reperes->reperes->intro->first, test::DEBUTS_INTRO[1], 1.0);
    const auto& ass = v.at(prefixe + "Films/Sous.Titres.2019.mkv");
    ASSERT_TRUE(ass.sonde);
    ASSERT_EQ(ass.sonde->integres.size(), 2u);
    EXPECT_EQ(ass.sonde->integres[0].effets, true);
    // Nothing failed along the way.
    const auto texte = test::lire_fichier(journal);
    EXPECT_EQ(texte.find("médiathèque : ffprobe"), std::string::npos) << texte;
    EXPECT_EQ(texte.find("médiathèque : repères"), std::string::npos) << texte;
}

} // namespace
} // namespace zizuze
