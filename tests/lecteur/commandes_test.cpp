// The player's commands as pages call them: through the access check and the dispatcher of
// an application on the headless backend, with a video window bound to a real file.
#include <gtest/gtest.h>

#include <future>

#include <nlohmann/json.hpp>

#include "../cadre/essai.hpp"
#include "appli/aiguilleur.hpp"
#include "essai_lecteur.hpp"
#include "lecteur/commandes.hpp"
#include "lecteur/etat.hpp"
#include "support/lancement.hpp"
#include "video/branchement_lecteur.hpp"
#include "video/etat.hpp"

using namespace zizuze;
using namespace std::chrono_literals;
using json = nlohmann::json;

namespace {

test::ReglagesEssai reglages()
{
    return {[](cadre::Constructeur& c) {
                c.gerer<lecteur::Lecteur>().gerer<video::FichiersVideo>();
                video::brancher_lecteur();
            },
            {}, {}, true};
}

// The answer as JSON: {"valeur": …} or {"erreur": …}.
json reponse(const cadre::ReponseIpc& r)
{
    if (r.sorte == cadre::ReponseIpc::Sorte::erreur)
        return {{"erreur", r.erreur}};
    if (r.sorte == cadre::ReponseIpc::Sorte::texte_json)
        return {{"valeur", json::parse(r.texte_json)}};
    return {{"valeur", r.valeur}};
}

// Straight to the program's dispatcher, past the access check.
json directement(test::AppliEssai& essai, const std::string& fenetre, const std::string& commande, const json& corps)
{
    std::promise<cadre::ReponseIpc> promesse;
    auto futur = promesse.get_future();
    cadre::Appel appel{essai.appli(), {}, cadre::Repondeur([&](cadre::ReponseIpc r) { promesse.set_value(r); }), {}};
    appel.requete.commande = commande;
    appel.requete.fenetre = fenetre;
    appel.requete.webview = fenetre;
    appel.requete.corps = corps;
    EXPECT_TRUE(appli::aiguilleur_commandes(std::move(appel)));
    return reponse(futur.get());
}

} // namespace

TEST(LecteurCommandes, AnalyseSousTitresEtMontage)
{
    test::AppliEssai essai(reglages());
    const auto f = essai.env().home() / "film.mkv";
    const auto srt = essai.env().home() / "s.srt";
    test::ecrire_fichier(srt, "1\n00:00:01,000 --> 00:00:02,500\nBonjour la vidéo\n\n");
    test::ffmpeg({"-f", "lavfi", "-i", "testsrc2=s=320x240:d=3:r=25", "-f", "lavfi", "-i", "sine=d=3", "-i",
                  srt.string(), "-map", "0", "-map", "1", "-map", "2", "-c:v", "libx264", "-preset", "ultrafast",
                  "-c:a", "aac", "-c:s", "srt", "-metadata:s:s:0", "language=fre", f.string()});
    essai.fenetre("main");
    essai.fenetre("video-t");
    (*essai.appli().etat<video::FichiersVideo>()->fenetres.verrouiller())["t"] = f;
    auto appeler = [&](const std::string& fenetre, const std::string& commande, json corps = json::object()) {
        return reponse(essai.appeler(fenetre, commande, corps));
    };

    // Past the access check (which keeps these commands from the main page), the commands
    // refuse other windows themselves.
    for (const char* c : {"video_lecture_analyser", "video_lecture_sous_titres", "video_montage_preparer",
                          "video_lecture_installer"}) {
        EXPECT_TRUE(appeler("main", c, {{"index", 0}}).contains("erreur")) << c;
        EXPECT_EQ(directement(essai, "main", c, {{"index", 0}}), (json{{"erreur", "réservé aux fenêtres de la vidéo"}})) << c;
    }
    EXPECT_EQ(appeler("video-t", "video_lecture_sous_titres", {{"index", 2}}),
              (json{{"erreur", "vidéo pas encore analysée"}}));

    auto a = appeler("video-t", "video_lecture_analyser", {{"hevc", nullptr}});
    ASSERT_TRUE(a.contains("valeur")) << a.dump();
    const auto& v = a["valeur"];
    EXPECT_EQ(v["mode"], "remux"); // a single cut: the whole film is one segment
    EXPECT_EQ(v["remux"], true);
    EXPECT_NEAR(v["duree"].get<double>(), 3.0, 0.2);
    EXPECT_EQ(v["enCours"], false);
    EXPECT_EQ(v["abime"], false);
    EXPECT_EQ(v["outils"], "present");
    EXPECT_EQ(v["video"], (json{{"codec", "h264"}, {"largeur", 320}, {"hauteur", 240}}));
    ASSERT_EQ(v["audios"].size(), 1u);
    EXPECT_EQ(v["audios"][0]["codec"], "aac");
    EXPECT_EQ(v["audios"][0]["rang"], 0);
    ASSERT_EQ(v["sousTitres"].size(), 1u);
    EXPECT_EQ(v["sousTitres"][0]["index"], 2);
    EXPECT_EQ(v["sousTitres"][0]["texte"], true);
    EXPECT_EQ(v["sousTitres"][0]["langue"], "fr");

    auto s = appeler("video-t", "video_lecture_sous_titres", {{"index", 2}});
    ASSERT_TRUE(s.contains("valeur")) << s.dump();
    EXPECT_NE(s["valeur"].get<std::string>().find("Bonjour la vidéo"), std::string::npos);
    EXPECT_EQ(appeler("video-t", "video_lecture_sous_titres", {{"index", 1}}),
              (json{{"erreur", "pas une piste de sous-titres en texte"}}));

    EXPECT_EQ(appeler("video-t", "video_montage_preparer"), (json{{"valeur", {{"etat", "en_cours"}, {"progression", 0}}}}));
    ASSERT_TRUE(test::attendre([&] { return appeler("video-t", "video_montage_preparer")["valeur"]["etat"] == "pret"; }, 60s));
    EXPECT_EQ(appeler("video-t", "video_montage_preparer"), (json{{"valeur", {{"etat", "pret"}, {"progression", 100}}}}));
}

TEST(LecteurCommandes, OutilsAbsentsEtFenetreSansFichier)
{
    test::AppliEssai essai(reglages());
    essai.env().definir("PATH", (essai.env().home() / "rien").string());
    essai.fenetre("video-u");
    auto r = reponse(essai.appeler("video-u", "video_lecture_analyser", json::object()));
    EXPECT_EQ(r, (json{{"erreur", "aucune vidéo du PC pour cette fenêtre"}}));
    (*essai.appli().etat<video::FichiersVideo>()->fenetres.verrouiller())["u"] = "/nonexistent/x.mp4";
    r = reponse(essai.appeler("video-u", "video_lecture_analyser", json::object()));
    EXPECT_EQ(r, (json{{"valeur", {{"outils", "absent"}, {"installation", nullptr}}}}));
    *essai.appli().etat<lecteur::Lecteur>()->installation->verrouiller() = "42";
    r = reponse(essai.appeler("video-u", "video_lecture_analyser", json::object()));
    EXPECT_EQ(r, (json{{"valeur", {{"outils", "absent"}, {"installation", "42"}}}}));
    EXPECT_EQ(reponse(essai.appeler("video-u", "video_montage_preparer", json::object())),
              (json{{"erreur", "ffmpeg absent"}}));

    // An installation started from the window: a second call while it runs starts nothing;
    // this build has no pinned package, so it ends in an error the page sees.
    auto& statut = *essai.appli().etat<lecteur::Lecteur>()->installation;
    statut.verrouiller()->reset();
    EXPECT_EQ(reponse(essai.appeler("video-u", "video_lecture_installer", json::object())), (json{{"valeur", nullptr}}));
    ASSERT_TRUE(test::attendre([&] { return statut.verrouiller()->value_or("").starts_with("erreur : "); }, 30s));
    r = reponse(essai.appeler("video-u", "video_lecture_analyser", json::object()));
    EXPECT_TRUE(r["valeur"]["installation"].get<std::string>().starts_with("erreur : ")) << r.dump();
    *statut.verrouiller() = "12";
    EXPECT_EQ(reponse(essai.appeler("video-u", "video_lecture_installer", json::object())), (json{{"valeur", nullptr}}));
    EXPECT_EQ(*statut.verrouiller(), "12");

    plateforme::Verrou<std::optional<std::string>> progres;
    lecteur::lecteur_progres_outils(progres, 50, 200);
    EXPECT_EQ(*progres.verrouiller(), "25");
    lecteur::lecteur_progres_outils(progres, 200, 200);
    EXPECT_EQ(*progres.verrouiller(), "99");
    lecteur::lecteur_progres_outils(progres, 5, 0);
    lecteur::lecteur_progres_outils(progres, 5, std::nullopt);
    EXPECT_EQ(*progres.verrouiller(), "99");
}
