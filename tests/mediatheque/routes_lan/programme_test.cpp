// The real brenza-desktop, headless, sharing a folder that holds one video made by ffmpeg:
// curl plays phone, adult, guest and child screens against its media-library routes (who may
// call what, in which order the refusals come, what a child sees), a phone-style client
// reads the video through the converted HLS stream, and dictation reaches a fake
// speech-to-text service on 127.0.0.1. The media-library settings commands run from the
// main window's script.
#include "coquille/texte.hpp"
#include "support/environnement.hpp"
#include "support/lancement.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <map>
#include <chrono>
#include <cmath>
#include <ctime>
#include <filesystem>
#include <sstream>

namespace fs = std::filesystem;
using namespace zizuze;
using namespace std::chrono_literals;
using Json = nlohmann::json;

namespace {

constexpr double DUREE_SOURCE = 8.0;

struct Reponse {
    int statut = 0;
    std::string tete;
    std::string corps;
    std::string erreur() const
    {
        auto j = Json::parse(corps, nullptr, false);
        return j.is_object() && j.contains("erreur") && j["erreur"].is_string() ? j["erreur"].get<std::string>() : "";
    }
};

std::string billet(const std::array<std::uint8_t, 32>& cle, Json charge)
{
    const auto t = static_cast<std::int64_t>(std::time(nullptr));
    charge["v"] = 1;
    charge["i"] = t - 10;
    charge["x"] = t + 3600;
    const auto texte = coquille::base64url_sans_bourrage(charge.dump());
    const auto signature = coquille::empreinte_hmac(cle, {std::string_view("pb1."), std::string_view(texte)});
    return "pb1." + texte + "." + coquille::base64url_sans_bourrage(signature);
}

class Client {
public:
    Client(fs::path dossier, std::string base) : dossier_(std::move(dossier)), base_(std::move(base)) {}

    // One request; `qui`: the headers that make the profile (token, ticket).
    Reponse operator()(const std::vector<std::string>& qui, const std::string& methode, const std::string& chemin,
                       const std::optional<fs::path>& corps = std::nullopt,
                       const std::vector<std::string>& en_plus = {}) const
    {
        const auto sortie = dossier_ / "corps.bin";
        const auto tete = dossier_ / "tete.txt";
        std::vector<std::string> a{"curl", "-sk", "--max-time", "120", "-o", sortie.string(), "-D", tete.string(),
                                   "-w", "%{http_code}", "-X", methode, "-H", "Expect:"};
        for (const auto& h : qui)
            a.insert(a.end(), {"-H", h});
        for (const auto& h : en_plus)
            a.insert(a.end(), {"-H", h});
        if (corps)
            a.insert(a.end(), {"--data-binary", "@" + corps->string()});
        a.push_back(base_ + chemin);
        const auto r = test::executer(a);
        Reponse rep;
        rep.statut = std::atoi(r.sortie.c_str());
        rep.tete = test::lire_fichier(tete);
        rep.corps = test::lire_fichier(sortie);
        std::error_code ec;
        fs::remove(sortie, ec);
        return rep;
    }

private:
    fs::path dossier_;
    std::string base_;
};

// The main window's calls that share the folder and start remote access with this key for
// the tickets; the fourth answer is the state with the port and the tokens.
std::string scenario_partage(const fs::path& partage, const std::array<std::uint8_t, 32>& cle)
{
    return "dossier-choisi " + partage.string() + "\n" +
           "appeler main ecrans_ajouter_dossier {}\n"
           "appeler main ecrans_regler {\"actif\":true}\n"
           "appeler main ecrans_cle_billets {\"cle\":\"" + coquille::base64url_sans_bourrage(cle) + "\"}\n"
           "appeler main ecrans_etat {}\n";
}

// The address of the library's routes on the port the state gives.
std::string base_routes(const Json& etat)
{
    return "https://127.0.0.1:" + std::to_string(etat["port"].get<int>()) + "/zizuze/v1/mediatheque/";
}

double duree_ffprobe(const fs::path& fichier)
{
    const auto r = test::executer({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of",
                                   "default=noprint_wrappers=1:nokey=1", fichier.string()});
    return r.code == 0 ? std::atof(r.sortie.c_str()) : -1;
}

TEST(ProgrammeMediatheque, RoutesProfilsFluxEtDictee)
{
    ASSERT_TRUE(test::outil_present("ffmpeg") && test::outil_present("ffprobe") && test::outil_present("curl") &&
                fs::exists("/usr/bin/python3"));
    test::EnvironnementIsole env;
    env.definir("ZIZUZE_CADRE", "sans-tete");
    env.definir("ZIZUZE_MEDIATHEQUE_HORS_LIGNE", "1");
    env.definir("LANGUAGE", std::nullopt);
    env.definir("LC_ALL", "fr_FR.UTF-8");
    const auto partage = env.home() / "Vidéos";
    const auto video = partage / "Films" / "Essai.2020.mkv";
    fs::create_directories(video.parent_path());
    const auto duree = std::to_string(DUREE_SOURCE);
    auto f = test::executer({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc=size=320x240:rate=25:duration=" + duree,
                             "-f", "lavfi", "-i", "sine=frequency=440:duration=" + duree, "-c:v", "libx264", "-preset",
                             "ultrafast", "-c:a", "aac", "-shortest", video.string()});
    ASSERT_EQ(f.code, 0) << f.erreurs;
    const auto wav = env.temporaire() / "dictee.wav";
    f = test::executer({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=frequency=300:duration=1", "-ar", "16000",
                        "-ac", "1", "-c:a", "pcm_s16le", "-bitexact", "-map_metadata", "-1", wav.string()});
    ASSERT_EQ(f.code, 0) << f.erreurs;
    const auto pas_un_wav = env.temporaire() / "pas-un-wav.bin";
    test::ecrire_fichier(pas_un_wav, std::string(5000, 'x'));

    // The speech-to-text service the program reaches on loopback.
    const auto port_whisper = env.temporaire() / "whisper.port";
    test::Lancement whisper({"/usr/bin/python3", FAUX_WHISPER, port_whisper.string()}, env.temporaire() / "whisper.txt");
    ASSERT_TRUE(test::attendre([&] { return fs::exists(port_whisper) && !test::lire_fichier(port_whisper).empty(); }, 20s))
        << whisper.journal();
    env.definir("ZIZUZE_WHISPER_LOCAL", "127.0.0.1:" + test::lire_fichier(port_whisper));

    std::array<std::uint8_t, 32> cle{};
    cle.fill(5);
    const auto reponses = env.temporaire() / "reponses.jsonl";
    env.definir("ZIZUZE_SANS_TETE_REPONSES", reponses.string());
    env.definir("ZIZUZE_SANS_TETE_SCENARIO",
                scenario_partage(partage, cle) +
                    "appeler main mediatheque_regler_enfants {\"auto\":false}\n"
                    "appeler main mediatheque_resume_enfants {}\n");
    const auto journal = env.temporaire() / "journal.txt";
    test::Lancement appli({test::programme_brenza().string()}, journal);
    ASSERT_TRUE(appli.lance());
    ASSERT_TRUE(test::attendre([&] { return test::lignes_fichier(reponses).size() >= 6; }, 60s))
        << test::lire_fichier(journal);
    const auto l = test::lignes_fichier(reponses);
    auto etat = Json::parse(l[3]).value("valeur", Json::object());
    ASSERT_EQ(etat["enService"], true) << l[3];
    const Client client(env.temporaire(), base_routes(etat));
    const std::string lecture = "authorization: Bearer " + etat["jetonLecture"].get<std::string>();
    const std::vector<std::string> telephone{"authorization: Bearer " + etat["jetonDepot"].get<std::string>()};
    const std::vector<std::string> adulte{lecture, "x-zizuze-profil: " + billet(cle, {{"e", false}})};
    const std::vector<std::string> invite{lecture, "x-zizuze-profil: " + billet(cle, {{"e", false}, {"p", "invite"}})};
    const std::vector<std::string> enfant{lecture, "x-zizuze-profil: " + billet(cle, {{"e", true}, {"a", 16}})};

    // The settings commands: auto detection off, children's folders kept, the catalogue view
    // as the answer; the summary's two counters.
    auto reglage = Json::parse(l[4]);
    ASSERT_TRUE(reglage.contains("valeur")) << l[4];
    EXPECT_EQ(reglage["valeur"]["autoEnfants"], false);
    EXPECT_EQ(reglage["valeur"]["enfants"], Json::array());
    auto resume = Json::parse(l[5]);
    ASSERT_TRUE(resume.contains("valeur")) << l[5];
    EXPECT_TRUE(resume["valeur"].dump().starts_with(R"({"aTri":)")) << l[5];
    EXPECT_TRUE(resume["valeur"]["aTri"].is_number_unsigned() && resume["valeur"]["nouveaux"].is_number_unsigned());

    // Who may call what, and which refusal comes first.
    const auto corps_vide = env.temporaire() / "vide.json";
    test::ecrire_fichier(corps_vide, "{}");
    const auto longue = std::string(121, 'a');
    struct Cas {
        const std::vector<std::string>* qui;
        const char* methode;
        std::string chemin;
        int statut;
        std::string erreur;
        bool avec_corps = false;
    };
    const Cas cas[] = {
        {&enfant, "POST", "reperes", 403, "pas depuis un profil enfant", true},
        {&enfant, "GET", "reperes", 403, "pas depuis un profil enfant"},
        {&enfant, "GET", "taches", 403, "pas depuis un profil enfant"},
        {&enfant, "GET", "enfants", 403, "pas depuis un profil enfant"},
        {&enfant, "POST", "corriger", 403, "pas depuis un profil enfant", true},
        {&enfant, "GET", "recherche?q=x", 403, "pas depuis un profil enfant"},
        {&enfant, "POST", "soustitres-ia", 403, "pas depuis un profil enfant", true},
        {&invite, "POST", "reperes", 403, "pas depuis le profil invité", true},
        {&invite, "POST", "enfants", 403, "pas depuis le profil invité", true},
        {&invite, "POST", "hors-serie", 403, "pas depuis le profil invité", true},
        {&invite, "POST", "corriger", 403, "pas depuis le profil invité", true},
        {&invite, "POST", "soustitres-ia", 403, "pas depuis le profil invité", true},
        {&invite, "GET", "reperes", 405, "méthode non prise en charge"},
        {&adulte, "GET", "enfants", 403, "seulement depuis le téléphone du propriétaire"},
        {&adulte, "POST", "generation", 404, "inconnu", true},
        {&adulte, "POST", "catalogue", 405, "méthode non prise en charge", true},
        {&adulte, "DELETE", "converti/index.m3u8?m=a", 404, "inconnu"},
        {&adulte, "GET", "dicter", 405, "méthode non prise en charge"},
        {&adulte, "GET", "nulle-part", 404, "inconnu"},
        {&adulte, "GET", "recherche?q=" + longue, 400, "recherche vide ou trop longue"},
        {&adulte, "GET", "recherche?q=%20%20", 400, "recherche vide ou trop longue"},
        {&adulte, "GET", "video?m=" + std::string(65, 'a'), 404, "vidéo inconnue"},
        {&adulte, "GET", "video?m=a-b", 404, "vidéo inconnue"},
        {&adulte, "GET", "image?i=a/b", 404, "image inconnue"},
        {&adulte, "GET", "soustitre?s=", 404, "sous-titre inconnu"},
        {&adulte, "GET", "converti/.ts?m=a", 404, "morceau inconnu"},
        {&adulte, "GET", "converti/1a.ts?m=a", 404, "morceau inconnu"},
        {&adulte, "GET", "converti/1.mp4?m=a", 404, "morceau inconnu"},
        {&adulte, "GET", "converti/index.m3u8?m=", 404, "vidéo inconnue"},
        // Served past the profile rules: the operation's own answer.
        {&adulte, "POST", "corriger", 400, "média invalide", true},
        {&telephone, "POST", "hors-serie", 400, "média invalide", true},
        {&enfant, "POST", "dicter", 400, "son illisible", true},
    };
    for (const auto& c : cas) {
        const auto r = client(*c.qui, c.methode, c.chemin, c.avec_corps ? std::optional(corps_vide) : std::nullopt);
        const auto qui = c.qui == &enfant ? "enfant" : c.qui == &invite ? "invité" : c.qui == &adulte ? "adulte" : "téléphone";
        EXPECT_EQ(r.statut, c.statut) << qui << " " << c.methode << " " << c.chemin << " : " << r.corps;
        EXPECT_EQ(r.erreur(), c.erreur) << qui << " " << c.methode << " " << c.chemin;
    }
    auto r = client(telephone, "GET", "enfants");
    EXPECT_EQ(r.statut, 200) << r.corps;
    EXPECT_TRUE(Json::parse(r.corps, nullptr, false).contains("dossiers")) << r.corps;
    r = client(adulte, "GET", "taches");
    EXPECT_EQ(r.statut, 200) << r.corps;
    // Every leading repetition of the prefix goes.
    r = client(adulte, "GET", "/zizuze/v1/mediatheque/generation");
    EXPECT_EQ(r.statut, 200) << r.corps;
    EXPECT_TRUE(Json::parse(r.corps, nullptr, false).contains("generation")) << r.corps;

    // Dictation through the speech-to-text service; the language only when it is two small letters.
    r = client(enfant, "POST", "dicter?langue=fr", wav);
    EXPECT_EQ(r.statut, 200) << r.corps << test::lire_fichier(journal);
    EXPECT_EQ(r.corps, R"({"texte":"bonjour le film fr"})");
    r = client(adulte, "POST", "dicter?langue=FR", wav);
    EXPECT_EQ(r.corps, R"({"texte":"bonjour le film"})");
    r = client(adulte, "POST", "dicter?langue=fra", pas_un_wav);
    EXPECT_EQ(r.statut, 400) << r.corps;
    EXPECT_EQ(r.erreur(), "son illisible");

    // The library's first pass and build, then the film's id.
    Json catalogue;
    ASSERT_TRUE(test::attendre(
        [&] {
            auto c = client(adulte, "GET", "catalogue");
            if (c.statut != 200)
                return false;
            catalogue = Json::parse(c.corps, nullptr, false);
            return catalogue.is_object() && catalogue["films"].is_array() && catalogue["films"].size() == 1;
        },
        300s))
        << test::lire_fichier(journal);
    const auto id = catalogue["films"][0]["id"].get<std::string>();
    ASSERT_FALSE(id.empty());

    // A child sees only what its rules let through: the film has no rating.
    r = client(enfant, "GET", "catalogue");
    ASSERT_EQ(r.statut, 200);
    auto vue = Json::parse(r.corps);
    EXPECT_EQ(vue["films"], Json::array()) << r.corps;
    EXPECT_EQ(vue["profilEnfant"], true);
    for (const auto& chemin : {"video?m=" + id, "converti/index.m3u8?m=" + id, "converti/0.ts?m=" + id})
        EXPECT_EQ(client(enfant, "GET", chemin).erreur(), "vidéo inconnue") << chemin;
    EXPECT_EQ(client(enfant, "GET", "image?i=" + id).erreur(), "image inconnue");
    EXPECT_EQ(client(enfant, "GET", "soustitre?s=" + id + ".0").erreur(), "sous-titre inconnu");
    // ...unless the film is in its allowed list.
    const std::vector<std::string> enfant_permis{
        lecture, "x-zizuze-profil: " + billet(cle, {{"e", true}, {"a", 0}, {"m", {id}}})};
    r = client(enfant_permis, "GET", "catalogue");
    EXPECT_EQ(Json::parse(r.corps)["films"].size(), 1u) << r.corps;
    const auto film = test::lire_fichier(video);
    for (const auto* qui : {&adulte, &enfant_permis}) {
        r = client(*qui, "GET", "video?m=" + id, std::nullopt, {"Range: bytes=100-199"});
        EXPECT_EQ(r.statut, 206) << r.corps.substr(0, 200);
        EXPECT_EQ(r.corps, film.substr(100, 100));
    }

    // The backdrop the pass made from the video, by its name "<id>.f.<version>": the size falls
    // back to 300 when "t" is not a number; the type follows the first bytes.
    ASSERT_TRUE(catalogue["films"][0]["fond"].is_string()) << catalogue.dump();
    const auto fond = catalogue["films"][0]["fond"].get<std::string>();
    for (const auto* qui : {&adulte, &enfant_permis}) {
        r = client(*qui, "GET", "image?i=" + fond + "&t=abc");
        ASSERT_EQ(r.statut, 200) << r.corps.substr(0, 200) << test::lire_fichier(journal);
        const bool jpeg = r.corps.starts_with("\xff\xd8");
        EXPECT_NE(r.tete.find(jpeg ? "image/jpeg" : "image/"), std::string::npos) << r.tete;
    }
    EXPECT_EQ(client(enfant, "GET", "image?i=" + fond).erreur(), "image inconnue");

    // A phone-style client: the playlist, then every segment it names with the id in the query.
    Reponse liste;
    ASSERT_TRUE(test::attendre(
        [&] { return (liste = client(adulte, "GET", "converti/index.m3u8?m=" + id)).statut == 200; }, 120s))
        << liste.corps << test::lire_fichier(journal);
    EXPECT_NE(liste.tete.find("application/vnd.apple.mpegurl"), std::string::npos) << liste.tete;
    std::istringstream lignes(liste.corps);
    std::string joints;
    int morceaux = 0;
    for (std::string ligne; std::getline(lignes, ligne);) {
        if (ligne.empty() || ligne.starts_with('#'))
            continue;
        auto m = client(adulte, "GET", "converti/" + ligne + "?m=" + id);
        ASSERT_EQ(m.statut, 200) << ligne << " : " << m.corps.substr(0, 300) << test::lire_fichier(journal);
        joints += m.corps;
        ++morceaux;
    }
    EXPECT_EQ(morceaux, static_cast<int>(std::ceil(DUREE_SOURCE / 6)));
    const auto joint = env.temporaire() / "joint.ts";
    test::ecrire_fichier(joint, joints);
    const auto decodage = test::executer({"ffmpeg", "-v", "error", "-i", joint.string(), "-f", "null", "-"});
    EXPECT_EQ(decodage.code, 0) << decodage.erreurs;
    EXPECT_NEAR(duree_ffprobe(joint), DUREE_SOURCE, 0.5);
    auto texte = test::lire_fichier(journal);
    EXPECT_EQ(texte.find("écrans : conversion"), std::string::npos) << texte;
    r = client(adulte, "GET", "converti/99.ts?m=" + id);
    EXPECT_EQ(r.statut, 503);
    EXPECT_EQ(r.erreur(), "morceau hors du film");
    texte = test::lire_fichier(journal);
    EXPECT_NE(texte.find("écrans : conversion : morceau hors du film"), std::string::npos) << texte;
}

TEST(ProgrammeMediatheque, EnregistrementRateDesReglages)
{
    test::EnvironnementIsole env;
    env.definir("ZIZUZE_CADRE", "sans-tete");
    env.definir("ZIZUZE_MEDIATHEQUE_HORS_LIGNE", "1");
    const auto reponses = env.temporaire() / "reponses.jsonl";
    env.definir("ZIZUZE_SANS_TETE_REPONSES", reponses.string());
    env.definir("ZIZUZE_SANS_TETE_SCENARIO", "appeler main mediatheque_etat {}\n"
                                             "appeler main mediatheque_regler {\"famille\":[\"Vidéos/Famille\",\"Vidéos/B\",\"Vidéos/Famille\"]}\n"
                                             "appeler main mediatheque_etat {}\n"
                                             "appeler main mediatheque_regler {}\n"
                                             "appeler main mediatheque_regler_enfants {\"auto\":\"non\"}\n");
    // A settings file that cannot be read is kept aside from every save of this run.
    fs::create_directories(env.donnees() / "com.brenza.desktop" / "mediatheque.json");
    const auto journal = env.temporaire() / "journal.txt";
    test::Lancement appli({test::programme_brenza().string()}, journal);
    ASSERT_TRUE(appli.lance());
    ASSERT_TRUE(test::attendre([&] { return test::lignes_fichier(reponses).size() >= 5; }, 60s))
        << test::lire_fichier(journal);
    const auto l = test::lignes_fichier(reponses);
    auto avant = Json::parse(l[0]);
    ASSERT_TRUE(avant.contains("valeur")) << l[0];
    EXPECT_EQ(avant["valeur"]["famille"], Json::array());
    auto echec = Json::parse(l[1]);
    EXPECT_TRUE(echec.contains("erreur")) << l[1];
    // The new list stays in memory, normalised, for the next successful save.
    auto apres = Json::parse(l[2]);
    EXPECT_EQ(apres["valeur"]["famille"], Json::array({"Vidéos/B", "Vidéos/Famille"})) << l[2];
    // Arguments are decoded before anything runs.
    for (const auto& ligne : {l[3], l[4]}) {
        auto j = Json::parse(ligne);
        ASSERT_TRUE(j.contains("erreur")) << ligne;
        EXPECT_NE(j["erreur"].get<std::string>().find(ligne == l[3] ? "famille" : "auto"), std::string::npos) << ligne;
    }
}


// Bright pixels (above half) of the first frame of a stream, in grey.
std::size_t pixels_clairs(const fs::path& flux)
{
    const auto r = test::executer({"ffmpeg", "-v", "error", "-i", flux.string(), "-frames:v", "1", "-f",
                                   "rawvideo", "-pix_fmt", "gray", "-"});
    return static_cast<std::size_t>(std::count_if(r.sortie.begin(), r.sortie.end(),
                                                  [](char c) { return static_cast<unsigned char>(c) > 128; }));
}

// A film copied in while the phone asks for its backdrop: the cut file's picture, then once the
// file is whole a new one made from it. A video whose name holds a backslash, a quote and a
// colon gets its ASS subtitles burnt into the converted stream.
TEST(ProgrammeMediatheque, FondDUnFilmCompleteEtSousTitresIncrustesSousUnNomSpecial)
{
    ASSERT_TRUE(test::outil_present("ffmpeg") && test::outil_present("curl"));
    test::EnvironnementIsole env;
    env.definir("ZIZUZE_CADRE", "sans-tete");
    env.definir("ZIZUZE_MEDIATHEQUE_HORS_LIGNE", "1");
    const auto partage = env.home() / "Vidéos";
    fs::create_directories(partage);
    // 30 s whose picture changes all along; only its first 12 % are there at first.
    const auto entier = env.temporaire() / "Coupe.2020.mkv";
    auto f = test::executer({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=30",
                             "-c:v", "libx264", "-preset", "ultrafast", "-g", "25", entier.string()});
    ASSERT_EQ(f.code, 0) << f.erreurs;
    const auto octets = test::lire_fichier(entier);
    const auto film = partage / "Coupe.2020.mkv";
    test::ecrire_fichier(film, octets.substr(0, octets.size() * 12 / 100));
    const auto ass = env.temporaire() / "s.srt";
    test::ecrire_fichier(ass, "1\n00:00:00,000 --> 00:00:08,000\nXXXXXXXX\n");
    const auto special = partage / "Spec\\x'a:b.2005.mkv";
    f = test::executer({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "color=black:size=320x240:rate=25:duration=8", "-i",
                        ass.string(), "-c:v", "libx264", "-preset", "ultrafast", "-c:s", "ass", special.string()});
    ASSERT_EQ(f.code, 0) << f.erreurs;

    std::array<std::uint8_t, 32> cle{};
    cle.fill(7);
    const auto reponses = env.temporaire() / "reponses.jsonl";
    env.definir("ZIZUZE_SANS_TETE_REPONSES", reponses.string());
    env.definir("ZIZUZE_SANS_TETE_SCENARIO", scenario_partage(partage, cle));
    const auto journal = env.temporaire() / "journal.txt";
    test::Lancement appli({test::programme_brenza().string()}, journal);
    ASSERT_TRUE(appli.lance());
    ASSERT_TRUE(test::attendre([&] { return test::lignes_fichier(reponses).size() >= 4; }, 60s))
        << test::lire_fichier(journal);
    auto etat = Json::parse(test::lignes_fichier(reponses)[3]).value("valeur", Json::object());
    ASSERT_EQ(etat["enService"], true) << etat.dump();
    const Client client(env.temporaire(), base_routes(etat));
    const std::vector<std::string> adulte{"authorization: Bearer " + etat["jetonLecture"].get<std::string>(),
                                          "x-zizuze-profil: " + billet(cle, {{"e", false}})};

    // The film and the special one, by their file names, once both have a backdrop.
    auto films = [&](std::map<std::string, Json>& par_nom) {
        par_nom.clear();
        auto c = client(adulte, "GET", "catalogue");
        auto j = Json::parse(c.corps, nullptr, false);
        if (c.statut != 200 || !j.is_object() || !j["films"].is_array())
            return false;
        for (const auto& e : j["films"])
            par_nom[e.dump().find("Coupe") != std::string::npos ? "coupe" : "special"] = e;
        return par_nom.size() == 2 && par_nom["coupe"]["fond"].is_string();
    };
    std::map<std::string, Json> vus;
    ASSERT_TRUE(test::attendre([&] { return films(vus); }, 300s)) << test::lire_fichier(journal);
    const auto fond_coupe = vus["coupe"]["fond"].get<std::string>();
    auto r = client(adulte, "GET", "image?i=" + fond_coupe + "&t=600");
    ASSERT_EQ(r.statut, 200) << r.corps.substr(0, 200) << test::lire_fichier(journal);
    const auto image_coupee = r.corps;

    // The whole file copied over the cut one: a new id, and a picture made from the whole file.
    fs::copy_file(entier, film, fs::copy_options::overwrite_existing);
    const auto id_coupe = vus["coupe"]["id"];
    ASSERT_TRUE(test::attendre([&] { return films(vus) && vus["coupe"]["id"] != id_coupe; }, 300s))
        << vus["coupe"].dump() << test::lire_fichier(journal);
    r = client(adulte, "GET", "image?i=" + vus["coupe"]["fond"].get<std::string>() + "&t=600");
    ASSERT_EQ(r.statut, 200) << r.corps.substr(0, 200) << test::lire_fichier(journal);
    EXPECT_TRUE(r.corps != image_coupee) << "l'image du fichier coupé est revenue";

    // Burn-in under the special name: the first segment with the subtitles on the picture, and
    // the same segment without them stays black.
    const auto id = vus["special"]["id"].get<std::string>();
    Reponse liste;
    ASSERT_TRUE(test::attendre(
        [&] { return (liste = client(adulte, "GET", "converti/index.m3u8?m=" + id)).statut == 200; }, 120s))
        << liste.corps << test::lire_fichier(journal);
    const auto segment = env.temporaire() / "segment.ts";
    r = client(adulte, "GET", "converti/0.ts?m=" + id + "&st=" + id + ".s0");
    ASSERT_EQ(r.statut, 200) << r.corps.substr(0, 300) << test::lire_fichier(journal);
    test::ecrire_fichier(segment, r.corps);
    EXPECT_GT(pixels_clairs(segment), 100u) << vus["special"].dump() << test::lire_fichier(journal);
    r = client(adulte, "GET", "converti/0.ts?m=" + id);
    ASSERT_EQ(r.statut, 200) << r.corps.substr(0, 300);
    test::ecrire_fichier(segment, r.corps);
    EXPECT_LT(pixels_clairs(segment), 20u);
}

} // namespace
