// The real program (brenza-desktop, headless backend): the music window's page installs the
// two models, sends a track's PCM with its headers and starts the separation through the
// dispatcher; the cached four-channel WAV appears in the store.
#include <gtest/gtest.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "coquille/texte.hpp"
#include "modeles_essai.hpp"
#include "musique/magasin/empreinte.hpp"
#include "musique/magasin/index_json.hpp"
#include "musique/magasin/magasin.hpp"
#include "musique/magasin/morceau.hpp"
#include "support/environnement.hpp"
#include "support/lancement.hpp"

using namespace zizuze;
namespace fs = std::filesystem;
using nlohmann::json;
using namespace std::chrono_literals;

TEST(ProgrammeSeparation, UneSeparationParLeRepartiteurEcritLeWav)
{
    test::EnvironnementIsole env;
    env.definir("ZIZUZE_CADRE", "sans-tete");
    const auto modeles = env.temporaire() / "modeles";
    test::faire_modeles_essai(modeles);
    env.definir("ZIZUZE_MODELES_IA_ESSAI",
                test::epingles_essai(modeles / "identite.onnx", modeles / "identite_acc.onnx"));

    // One track in the library's index, as an earlier run left it.
    musique::MorceauMusique m;
    m.chemin = env.home() / "Musique" / "Chanson.flac";
    m.id = musique::musique_id_chemin(m.chemin);
    m.taille = 5555;
    m.titre = "Chanson";
    musique::IndexMusique index;
    index.titres.push_back(m);
    const auto store = *musique::dossier_musique();
    fs::create_directories(store);
    test::ecrire_fichier(store / "index.json", musique::index_vers_texte(index));

    // 0.2 s of PCM: the whole scenario stays under the size of one environment variable.
    const auto pcm = test::pcm_essai(8820);
    auto b64 = [](const fs::path& p) {
        auto t = test::lire_fichier(p);
        return coquille::base64url_sans_bourrage(std::string_view(t));
    };
    const auto reponses = env.temporaire() / "reponses.jsonl";
    env.definir("ZIZUZE_SANS_TETE_REPONSES", reponses.string());
    env.definir("ZIZUZE_SANS_TETE_SCENARIO",
                fmt::format("appeler main musique_ouvrir_fenetre {{}}\n"
                            "appeler musique* musique_ia_modele {{\"base64\":\"{}\"}}\n"
                            "appeler musique* musique_ia_modele {{\"base64\":\"{}\"}}\n"
                            "entetes {{\"x-id\":\"{}\",\"x-debut\":\"0\",\"x-total\":\"{}\"}}\n"
                            "appeler musique* musique_ia_pcm {{\"base64\":\"{}\"}}\n"
                            "appeler musique* musique_ia_lancer {{\"id\":\"{}\"}}\n",
                            b64(modeles / "identite.onnx"), b64(modeles / "identite_acc.onnx"), m.id, pcm.size(),
                            coquille::base64url_sans_bourrage(coquille::VueOctets(pcm)), m.id));
    const auto journal = env.temporaire() / "journal.txt";
    test::Lancement appli({test::programme_brenza().string()}, journal);
    ASSERT_TRUE(appli.lance());
    ASSERT_TRUE(test::attendre([&] { return test::lignes_fichier(reponses).size() >= 5; }, 60s))
        << test::lire_fichier(journal) << (fs::exists(reponses) ? test::lire_fichier(reponses) : "");
    const auto l = test::lignes_fichier(reponses);
    EXPECT_EQ(json::parse(l[1])["valeur"], "vocals.onnx") << l[1];
    EXPECT_EQ(json::parse(l[2])["valeur"], "accompaniment.onnx") << l[2];
    EXPECT_TRUE(json::parse(l[3])["valeur"].is_null()) << l[3];
    EXPECT_TRUE(json::parse(l[4])["valeur"].is_null()) << l[4];

    const auto wav = store / "separations" / fmt::format("{}-5555.wav", m.id);
    ASSERT_TRUE(test::attendre([&] { return fs::exists(wav); }, 60s)) << test::lire_fichier(journal);
    EXPECT_EQ(fs::file_size(wav), 68u + 8u * 8820u);
    EXPECT_EQ(test::lire_fichier(wav).substr(0, 4), "RIFF");
    appli.arreter();
}
