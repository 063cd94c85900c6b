// The real brenza-desktop, headless, sharing a library as a phone meets it through the LAN
// server (curl with the reading token and an adult profile ticket): a file and a folder whose
// names are Latin-1 bytes are listed, read and catalogued; a film whose chapters are named
// "Intro" and "Générique de fin" shows those markers; an oversize dictation is refused with
// its own text even while the phone is still sending. Names that differ only in their bytes
// stay two films, a Latin-1 video copied in is seen by the watch, subtitles are burnt into it,
// titles lose their direction controls, and posters of cut films are made or given up once.
#include "coquille/texte.hpp"
#include "support/environnement.hpp"
#include "support/lancement.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <array>
#include <ctime>
#include <filesystem>

namespace fs = std::filesystem;
using namespace zizuze;
using namespace std::chrono_literals;
using Json = nlohmann::json;

namespace {

struct ReponseTel {
    int statut = 0;
    std::string corps;
    Json json() const { return Json::parse(corps, nullptr, false); }
    std::string erreur() const
    {
        auto j = json();
        return j.is_object() && j.contains("erreur") && j["erreur"].is_string() ? j["erreur"].get<std::string>() : "";
    }
};

std::string billet_adulte(const std::array<std::uint8_t, 32>& cle)
{
    const auto t = static_cast<std::int64_t>(std::time(nullptr));
    const Json charge{{"v", 1}, {"i", t - 10}, {"x", t + 3600}, {"e", false}};
    const auto texte = coquille::base64url_sans_bourrage(charge.dump());
    const auto signature = coquille::empreinte_hmac(cle, {std::string_view("pb1."), std::string_view(texte)});
    return "pb1." + texte + "." + coquille::base64url_sans_bourrage(signature);
}

// curl as the phone: `chemin` below "/zizuze/v1/", the body sent whole without waiting for
// "100 Continue".
class Telephone {
public:
    Telephone(fs::path dossier, std::string base, std::vector<std::string> entetes)
        : dossier_(std::move(dossier)), base_(std::move(base)), entetes_(std::move(entetes))
    {
    }

    ReponseTel operator()(const std::string& methode, const std::string& chemin,
                          const std::optional<fs::path>& corps = std::nullopt) const
    {
        const auto sortie = dossier_ / "corps.bin";
        std::vector<std::string> a{"curl", "-sk", "--max-time", "120", "-o", sortie.string(), "-w", "%{http_code}",
                                   "-X", methode, "-H", "Expect:"};
        for (const auto& h : entetes_)
            a.insert(a.end(), {"-H", h});
        if (corps)
            a.insert(a.end(), {"--data-binary", "@" + corps->string()});
        a.push_back(base_ + chemin);
        const auto r = test::executer(a);
        // A connection cut before the answer leaves no body at all.
        std::error_code ec;
        ReponseTel rep{std::atoi(r.sortie.c_str()), fs::exists(sortie, ec) ? test::lire_fichier(sortie) : ""};
        fs::remove(sortie, ec);
        return rep;
    }

private:
    fs::path dossier_;
    std::string base_;
    std::vector<std::string> entetes_;
};

const Json* element_nomme(const Json& liste, const std::string& nom)
{
    if (!liste.is_object() || !liste.contains("elements") || !liste["elements"].is_array())
        return nullptr;
    for (const auto& e : liste["elements"])
        if (e.value("nom", "") == nom)
            return &e;
    return nullptr;
}

const Json* film_nomme(const Json& catalogue, const std::string& nom_fichier)
{
    if (!catalogue.is_object() || !catalogue.contains("films") || !catalogue["films"].is_array())
        return nullptr;
    for (const auto& f : catalogue["films"])
        if (f.value("nomFichier", "") == nom_fichier)
            return &f;
    return nullptr;
}

TEST(ProgrammeTelephone, NomsLatin1ChapitresEtDicteeTropLongue)
{
    ASSERT_TRUE(test::outil_present("ffmpeg") && test::outil_present("curl"));
    test::EnvironnementIsole env;
    env.definir("ZIZUZE_CADRE", "sans-tete");
    env.definir("ZIZUZE_MEDIATHEQUE_HORS_LIGNE", "1");
    const auto partage = env.home() / "Vidéos";
    const auto films = partage / "Films";
    const auto dossier_latin = partage / "Coll\xE8ge";
    fs::create_directories(films);
    fs::create_directories(dossier_latin);

    const auto video = [](const fs::path& f, int secondes, const std::string& couleur) {
        const auto d = std::to_string(secondes);
        auto r = test::executer({"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                                 "color=c=" + couleur + ":s=64x36:r=2:d=" + d, "-f", "lavfi", "-i",
                                 "sine=frequency=300:sample_rate=8000:duration=" + d, "-c:v", "libx264", "-preset",
                                 "ultrafast", "-c:a", "aac", "-b:a", "16k", "-shortest", f.string()});
        ASSERT_EQ(r.code, 0) << r.erreurs;
    };
    const auto frere = films / "Fr\xE8re.2010.mp4";
    video(frere, 5, "blue");
    video(dossier_latin / "Clip.2012.mp4", 3, "green");
    // A 600 s film with chapters: "Intro" 0–60, "Film" 60–540, "Générique de fin" 540–600.
    const auto brut = env.temporaire() / "brut.mkv";
    video(brut, 600, "gray");
    const auto meta = env.temporaire() / "chapitres.txt";
    test::ecrire_fichier(meta, ";FFMETADATA1\n"
                               "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=60000\ntitle=Intro\n"
                               "[CHAPTER]\nTIMEBASE=1/1000\nSTART=60000\nEND=540000\ntitle=Film\n"
                               "[CHAPTER]\nTIMEBASE=1/1000\nSTART=540000\nEND=600000\ntitle=Générique de fin\n");
    auto r = test::executer({"ffmpeg", "-v", "error", "-i", brut.string(), "-i", meta.string(), "-map", "0",
                             "-map_chapters", "1", "-c", "copy", (films / "Chapitres.2011.mkv").string()});
    ASSERT_EQ(r.code, 0) << r.erreurs;
    // 25 s of 16 kHz mono PCM: past the 20 s a dictation may last.
    const auto wav = env.temporaire() / "longue.wav";
    r = test::executer({"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=frequency=300:duration=25", "-ar",
                        "16000", "-ac", "1", "-c:a", "pcm_s16le", wav.string()});
    ASSERT_EQ(r.code, 0) << r.erreurs;

    std::array<std::uint8_t, 32> cle{};
    cle.fill(7);
    const auto reponses = env.temporaire() / "reponses.jsonl";
    env.definir("ZIZUZE_SANS_TETE_REPONSES", reponses.string());
    env.definir("ZIZUZE_SANS_TETE_SCENARIO",
                "dossier-choisi " + partage.string() + "\n" +
                    "appeler main ecrans_ajouter_dossier {}\n"
                    "appeler main ecrans_regler {\"actif\":true}\n"
                    "appeler main ecrans_cle_billets {\"cle\":\"" + coquille::base64url_sans_bourrage(cle) + "\"}\n"
                    "appeler main ecrans_etat {}\n");
    const auto journal = env.temporaire() / "journal.txt";
    test::Lancement appli({test::programme_brenza().string()}, journal);
    ASSERT_TRUE(appli.lance());
    ASSERT_TRUE(test::attendre([&] { return test::lignes_fichier(reponses).size() >= 4; }, 60s))
        << test::lire_fichier(journal);
    const auto etat = Json::parse(test::lignes_fichier(reponses)[3]).value("valeur", Json::object());
    ASSERT_EQ(etat["enService"], true) << etat.dump();
    const Telephone tel(env.temporaire(),
                        "https://127.0.0.1:" + std::to_string(etat["port"].get<int>()) + "/zizuze/v1/",
                        {"authorization: Bearer " + etat["jetonLecture"].get<std::string>(),
                         "x-zizuze-profil: " + billet_adulte(cle)});

    // An oversize recording: the dictation's own refusal, read by a client still sending.
    auto d = tel("POST", "mediatheque/dicter", wav);
    EXPECT_EQ(d.statut, 413) << d.corps;
    EXPECT_EQ(d.erreur(), "son trop long") << d.corps;

    // The folder listing: the Latin-1 names as text, the folder counted, the file read whole.
    const std::string texte_frere = coquille::texte_de_nom("Fr\xE8re.2010.mp4"),
                      texte_latin = coquille::texte_de_nom("Coll\xE8ge");
    auto racine = tel("GET", "liste").json();
    const Json* latin = element_nomme(racine, texte_latin);
    ASSERT_NE(latin, nullptr) << racine.dump();
    EXPECT_EQ(latin->value("nb", Json()), 1) << latin->dump();
    auto dans_latin = tel("GET", "liste?d=" + latin->value("id", "")).json();
    EXPECT_NE(element_nomme(dans_latin, "Clip.2012.mp4"), nullptr) << dans_latin.dump();
    const Json* dossier_films = element_nomme(racine, "Films");
    ASSERT_NE(dossier_films, nullptr) << racine.dump();
    auto liste_films = tel("GET", "liste?d=" + dossier_films->value("id", "")).json();
    const Json* fichier = element_nomme(liste_films, texte_frere);
    ASSERT_NE(fichier, nullptr) << liste_films.dump();
    auto lu = tel("GET", "fichier?f=" + fichier->value("id", ""));
    EXPECT_EQ(lu.statut, 200) << lu.corps.substr(0, 200);
    EXPECT_TRUE(lu.corps == test::lire_fichier(frere)) << lu.corps.substr(0, 200);

    // The catalogue the phone reads once the pass is over.
    Json catalogue;
    const bool fini = test::attendre(
        [&] {
            auto c = tel("GET", "mediatheque/catalogue");
            catalogue = c.json();
            const Json* chapitres = film_nomme(catalogue, "Chapitres.2011.mkv");
            return c.statut == 200 && chapitres && chapitres->contains("reperes") &&
                   film_nomme(catalogue, texte_frere);
        },
        300s);
    const auto texte_journal = test::lire_fichier(journal);
    EXPECT_TRUE(fini) << catalogue.dump() << texte_journal;
    const Json* chapitres = film_nomme(catalogue, "Chapitres.2011.mkv");
    ASSERT_NE(chapitres, nullptr) << catalogue.dump();
    EXPECT_EQ(chapitres->value("reperes", Json()),
              (Json{{"intro", {0, 60}}, {"generique", 540}, {"source", "chapitres"}, {"confiance", 100}}))
        << chapitres->dump();
    const Json* latin_film = film_nomme(catalogue, texte_frere);
    ASSERT_NE(latin_film, nullptr) << catalogue.dump() << texte_journal;
    EXPECT_NEAR(latin_film->value("dureeS", 0.0), 5.0, 0.5) << latin_film->dump();
    // The video itself, through the catalogue's id.
    auto v = tel("GET", "mediatheque/video?m=" + latin_film->value("id", ""));
    EXPECT_EQ(v.statut, 200);
    EXPECT_TRUE(v.corps == test::lire_fichier(frere));
    EXPECT_EQ(texte_journal.find("vidéo illisible"), std::string::npos) << texte_journal;
}

} // namespace

namespace {

// The films of the catalogue by file name; none when the catalogue has no such film.
// A film by its file's name, or the version of a film that file is (the version's own id,
// name, size and length).
std::optional<Json> film_copie(const Json& catalogue, const std::string& nom_fichier)
{
    if (const Json* f = film_nomme(catalogue, nom_fichier))
        return *f;
    if (!catalogue.is_object() || !catalogue.contains("films") || !catalogue["films"].is_array())
        return std::nullopt;
    for (const auto& f : catalogue["films"])
        if (f.contains("versions") && f["versions"].is_array())
            for (const auto& v : f["versions"])
                if (v.value("nomFichier", "") == nom_fichier)
                    return v;
    return std::nullopt;
}

std::size_t lignes_contenant(const fs::path& fichier, std::string_view a, std::string_view b)
{
    std::size_t n = 0;
    for (const auto& l : test::lignes_fichier(fichier))
        if (l.find(a) != std::string::npos && l.find(b) != std::string::npos)
            ++n;
    return n;
}

} // namespace

TEST(ProgrammeTelephone, NomsEnOctetsIncrustationTitresEtAffiches)
{
    ASSERT_TRUE(test::outil_present("ffmpeg") && test::outil_present("ffprobe") && test::outil_present("curl"));
    test::EnvironnementIsole env;
    env.definir("ZIZUZE_CADRE", "sans-tete");
    env.definir("ZIZUZE_MEDIATHEQUE_HORS_LIGNE", "1");
    // The tools the program runs, each ffmpeg run noted.
    const auto outils = env.temporaire() / "outils";
    const auto appels = env.temporaire() / "appels-ffmpeg.txt";
    fs::create_directories(outils);
    const auto ffmpeg = test::executer({"sh", "-c", "command -v ffmpeg"}).sortie;
    const auto ffprobe = test::executer({"sh", "-c", "command -v ffprobe"}).sortie;
    test::ecrire_fichier(outils / "ffmpeg", "#!/bin/sh\necho \"$*\" >> '" + appels.string() + "'\nexec " +
                                                std::string(coquille::rogner(ffmpeg)) + " \"$@\"\n");
    fs::permissions(outils / "ffmpeg", fs::perms::owner_all);
    fs::create_symlink(std::string(coquille::rogner(ffprobe)), outils / "ffprobe");
    env.definir("ZIZUZE_FFMPEG_DOSSIER", outils.string());

    const auto partage = env.home() / "Vidéos";
    const auto films = partage / "Films";
    fs::create_directories(films);
    const auto temp = env.temporaire();
    const auto executer = [](std::vector<std::string> a) {
        auto r = test::executer(a);
        ASSERT_EQ(r.code, 0) << r.erreurs;
    };
    const auto video = [&](const fs::path& f, int secondes, const std::string& couleur,
                           std::vector<std::string> en_plus = {}, const std::string& taille = "64x36") {
        const auto d = std::to_string(secondes);
        std::vector<std::string> a{"ffmpeg", "-v", "error", "-f", "lavfi", "-i",
                                   "color=c=" + couleur + ":s=" + taille + ":r=2:d=" + d, "-f", "lavfi", "-i",
                                   "sine=frequency=300:sample_rate=8000:duration=" + d};
        a.insert(a.end(), en_plus.begin(), en_plus.end());
        a.insert(a.end(), {"-map", "0", "-map", "1", "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac", "-b:a",
                           "16k", "-shortest"});
        if (!en_plus.empty())
            a.insert(a.end(), {"-map", "2", "-c:s", "ass"});
        a.push_back(f.string());
        executer(a);
    };
    const std::string ass =
        "[Script Info]\nScriptType: v4.00+\nPlayResX: 384\nPlayResY: 288\n\n[V4+ Styles]\n"
        "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, Italic, "
        "Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, "
        "MarginR, MarginV, Encoding\n"
        "Style: Default,Sans,40,&H00FFFFFF,&H00FFFFFF,&H00000000,&H00000000,0,0,0,0,100,100,0,0,1,1,0,2,10,10,10,0\n\n"
        "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
        "Dialogue: 0,0:00:00.00,0:00:05.00,Default,,0,0,0,,Bonjour\n";
    const auto sous_titres = temp / "st.ass";
    test::ecrire_fichier(sous_titres, ass);
    // Two names shown alike ("Fr\uFFFDre"), two contents; the first holds an ASS track and has
    // an ASS file beside it, both named in Latin-1. One title, one year: two versions of one
    // work, the larger picture first.
    const auto frere_e8 = films / "Fr\xE8re.2010.mkv", frere_e9 = films / "Fr\xE9re.2010.mkv";
    video(frere_e8, 5, "blue", {"-i", sous_titres.string()}, "128x72");
    video(frere_e9, 6, "red");
    test::ecrire_fichier(films / "Fr\xE8re.2010.fr.ass", ass);
    // A title from a .nfo that would show reversed and on two lines.
    video(films / "Titre.2011.mp4", 3, "green");
    test::ecrire_fichier(films / "Titre.2011.nfo",
                         "<movie><title>Avant \xE2\x80\xAE" "droit\nFin\x09l\xC3\xA0</title></movie>");
    // A film cut short: its header says 30 s, about 4 s of it remain. And one with no frame at all.
    const auto entier = temp / "entier.mkv";
    video(entier, 30, "yellow");
    const auto contenu = test::lire_fichier(entier);
    test::ecrire_fichier(films / "Coupe.2012.mkv", contenu.substr(0, contenu.size() * 12 / 100));
    const auto debut_donnees = contenu.find("\x1F\x43\xB6\x75"); // first Matroska cluster
    ASSERT_NE(debut_donnees, std::string::npos);
    test::ecrire_fichier(films / "Vide.2013.mkv", contenu.substr(0, debut_donnees));
    // Copied in later: only the watch can see it.
    const auto noel = temp / "noel.mkv";
    video(noel, 4, "white");

    std::array<std::uint8_t, 32> cle{};
    cle.fill(9);
    const auto reponses = env.temporaire() / "reponses.jsonl";
    env.definir("ZIZUZE_SANS_TETE_REPONSES", reponses.string());
    env.definir("ZIZUZE_SANS_TETE_SCENARIO",
                "dossier-choisi " + partage.string() + "\n" +
                    "appeler main ecrans_ajouter_dossier {}\n"
                    "appeler main ecrans_regler {\"actif\":true}\n"
                    "appeler main ecrans_cle_billets {\"cle\":\"" + coquille::base64url_sans_bourrage(cle) + "\"}\n"
                    "appeler main ecrans_etat {}\n");
    const auto journal = env.temporaire() / "journal.txt";
    test::Lancement appli({test::programme_brenza().string()}, journal);
    ASSERT_TRUE(appli.lance());
    ASSERT_TRUE(test::attendre([&] { return test::lignes_fichier(reponses).size() >= 4; }, 60s))
        << test::lire_fichier(journal);
    const auto etat = Json::parse(test::lignes_fichier(reponses)[3]).value("valeur", Json::object());
    ASSERT_EQ(etat["enService"], true) << etat.dump();
    const Telephone tel(env.temporaire(),
                        "https://127.0.0.1:" + std::to_string(etat["port"].get<int>()) + "/zizuze/v1/",
                        {"authorization: Bearer " + etat["jetonLecture"].get<std::string>(),
                         "x-zizuze-profil: " + billet_adulte(cle)});

    const auto texte_e8 = coquille::texte_de_nom("Fr\xE8re.2010.mkv"), texte_e9 = coquille::texte_de_nom("Fr\xE9re.2010.mkv");
    Json catalogue;
    const auto catalogue_avec = [&](std::initializer_list<std::string> noms) {
        return test::attendre(
            [&] {
                auto c = tel("GET", "mediatheque/catalogue");
                catalogue = c.json();
                if (c.statut != 200)
                    return false;
                for (const auto& n : noms) {
                    auto f = film_copie(catalogue, n);
                    if (!f || !f->value("dureeS", Json()).is_number())
                        return false;
                }
                return true;
            },
            300s);
    };
    ASSERT_TRUE(catalogue_avec({texte_e8, texte_e9, "Titre.2011.mp4", "Coupe.2012.mkv"}))
        << catalogue.dump() << test::lire_fichier(journal);

    // Two films, each read back byte for byte by its own id.
    const auto e8 = *film_copie(catalogue, texte_e8), e9 = *film_copie(catalogue, texte_e9);
    EXPECT_NE(e8.value("id", ""), e9.value("id", ""));
    auto lu = tel("GET", "mediatheque/video?m=" + e8.value("id", ""));
    EXPECT_EQ(lu.statut, 200);
    EXPECT_TRUE(lu.corps == test::lire_fichier(frere_e8));
    lu = tel("GET", "mediatheque/video?m=" + e9.value("id", ""));
    EXPECT_EQ(lu.statut, 200);
    EXPECT_TRUE(lu.corps == test::lire_fichier(frere_e9));
    // The folder listing too: two ids, two files.
    auto racine = tel("GET", "liste").json();
    const Json* dossier_films = element_nomme(racine, "Films");
    ASSERT_NE(dossier_films, nullptr) << racine.dump();
    auto liste = tel("GET", "liste?d=" + dossier_films->value("id", "")).json();
    const Json* l8 = element_nomme(liste, texte_e8);
    const Json* l9 = element_nomme(liste, texte_e9);
    ASSERT_TRUE(l8 && l9) << liste.dump();
    EXPECT_NE(l8->value("id", ""), l9->value("id", ""));
    EXPECT_TRUE(tel("GET", "fichier?f=" + l8->value("id", "")).corps == test::lire_fichier(frere_e8));
    EXPECT_TRUE(tel("GET", "fichier?f=" + l9->value("id", "")).corps == test::lire_fichier(frere_e9));

    // Subtitles burnt into the Latin-1 video: the ASS file beside it, then its own ASS track.
    ASSERT_TRUE(e8["sousTitres"].is_array() && e8["sousTitres"].size() == 2) << e8.dump();
    for (const auto& st : e8["sousTitres"]) {
        const auto id = st.value("id", "");
        auto m = tel("GET", "mediatheque/converti/0.ts?m=" + e8.value("id", "") + "&st=" + id);
        ASSERT_EQ(m.statut, 200) << id << " " << m.corps.substr(0, 300);
        const auto morceau = temp / "morceau.ts";
        test::ecrire_fichier(morceau, m.corps);
        auto p = test::executer({"ffprobe", "-v", "error", "-select_streams", "v:0", "-count_frames", "-show_entries",
                                 "stream=nb_read_frames", "-of", "csv=p=0", morceau.string()});
        EXPECT_EQ(p.code, 0) << p.erreurs;
        EXPECT_GT(std::atoi(p.sortie.c_str()), 0) << id << " " << p.sortie << p.erreurs;
    }

    // The .nfo title without the override, its line feed and tab as spaces.
    EXPECT_EQ(film_copie(catalogue, "Titre.2011.mp4")->value("titre", ""), "Avant droit Fin l\xC3\xA0");

    // The cut film gets its pictures (the backdrop, and the poster unless the catalogue leaves a
    // poster made of a frame to the page); asked again, they are served without ffmpeg.
    const auto coupe = *film_copie(catalogue, "Coupe.2012.mkv");
    ASSERT_TRUE(coupe.value("fond", Json()).is_string()) << coupe.dump();
    for (const char* quoi : {"affiche", "fond"}) {
        if (std::string_view(quoi) == "affiche" && coupe.value("affiche", Json()).is_null() &&
            coupe.value("afficheMaison", false))
            continue;
        ASSERT_TRUE(coupe.value(quoi, Json()).is_string()) << coupe.dump();
        const auto id = coupe[quoi].get<std::string>();
        auto image = tel("GET", "mediatheque/image?i=" + id);
        EXPECT_EQ(image.statut, 200) << quoi << " " << image.corps << test::lire_fichier(journal);
        EXPECT_TRUE(image.corps.starts_with("\xFF\xD8")) << quoi;
        const auto avant = lignes_contenant(appels, "Coupe.2012.mkv", ".tmp.jpg");
        EXPECT_GT(avant, 0u);
        EXPECT_EQ(tel("GET", "mediatheque/image?i=" + id).statut, 200);
        EXPECT_EQ(lignes_contenant(appels, "Coupe.2012.mkv", ".tmp.jpg"), avant) << quoi;
    }
    // A film with no frame at all: refused, and refused again without running ffmpeg.
    if (auto vide = film_copie(catalogue, "Vide.2013.mkv"); vide && vide->value("fond", Json()).is_string()) {
        const auto id = (*vide)["fond"].get<std::string>();
        EXPECT_EQ(tel("GET", "mediatheque/image?i=" + id).statut, 404);
        const auto avant = lignes_contenant(appels, "Vide.2013.mkv", ".tmp.jpg");
        EXPECT_GT(avant, 0u);
        EXPECT_EQ(tel("GET", "mediatheque/image?i=" + id).statut, 404);
        EXPECT_EQ(lignes_contenant(appels, "Vide.2013.mkv", ".tmp.jpg"), avant);
    } else {
        ADD_FAILURE() << "film sans image absent : " << catalogue.dump();
    }

    // A Latin-1 name copied into the watched folder shows with no other change.
    fs::copy_file(noel, films / "No\xEBl.2014.mkv");
    const auto texte_noel = coquille::texte_de_nom("No\xEBl.2014.mkv");
    EXPECT_TRUE(catalogue_avec({texte_noel})) << catalogue.dump() << test::lire_fichier(journal);
}
