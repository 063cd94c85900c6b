// brenza-desktop on the headless backend sharing a library of 20,000 videos, met by curl as
// the owner's phone: a correction sent while a catalogue rebuild runs is answered before that
// rebuild ends, and shows in the catalogue once the library has caught up.
#include "support/environnement.hpp"
#include "support/lancement.hpp"

#include <fmt/core.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>

namespace fs = std::filesystem;
using namespace zizuze;
using namespace std::chrono_literals;
using Json = nlohmann::json;

namespace {

constexpr std::size_t VIDEOS = 20000;
const std::string COMMENCEE = "médiathèque : reconstruction du catalogue commencée";
const std::string FINIE = "médiathèque : reconstruction du catalogue finie en ";

struct ReponseTel {
    int statut = 0;
    std::string corps;
};

// curl as the phone; each call has its own output file, so that two may run at once.
class Telephone {
public:
    Telephone(fs::path dossier, std::string base, std::string jeton)
        : dossier_(std::move(dossier)), base_(std::move(base)), jeton_(std::move(jeton))
    {
    }

    ReponseTel operator()(const std::string& methode, const std::string& chemin,
                          const std::optional<Json>& corps = std::nullopt) const
    {
        const auto n = compteur_.fetch_add(1);
        const auto sortie = dossier_ / fmt::format("reponse-{}.bin", n);
        std::vector<std::string> a{"curl", "-sk", "--max-time", "300", "-o", sortie.string(), "-w", "%{http_code}",
                                   "-X", methode, "-H", "Expect:", "-H", "authorization: Bearer " + jeton_};
        if (corps) {
            const auto fichier = dossier_ / fmt::format("corps-{}.json", n);
            test::ecrire_fichier(fichier, corps->dump());
            a.insert(a.end(), {"-H", "content-type: application/json", "--data-binary", "@" + fichier.string()});
        }
        a.push_back(base_ + chemin);
        const auto r = test::executer(a);
        std::error_code ec;
        ReponseTel rep{std::atoi(r.sortie.c_str()), fs::exists(sortie, ec) ? test::lire_fichier(sortie) : ""};
        fs::remove(sortie, ec);
        return rep;
    }

private:
    fs::path dossier_;
    std::string base_;
    std::string jeton_;
    mutable std::atomic<int> compteur_{0};
};

std::size_t occurrences(const std::string& texte, const std::string& motif)
{
    std::size_t n = 0;
    for (auto i = texte.find(motif); i != std::string::npos; i = texte.find(motif, i + motif.size()))
        ++n;
    return n;
}

// 400 folders of 50 small files, each its own content (so each its own media id).
void bibliotheque(const fs::path& films)
{
    for (std::size_t i = 0; i < VIDEOS; i += 50) {
        const auto lot = films / fmt::format("Lot {}", i / 50);
        fs::create_directories(lot);
        for (std::size_t j = i; j < i + 50; ++j)
            std::ofstream(lot / fmt::format("Titre numero {} ({}).mkv", j, 1950 + j % 70), std::ios::binary)
                << "video " << j << '\n';
    }
}

// /usr/bin as links, ffmpeg and ffprobe left out: the program finds no tools and spends no
// time on 20,000 probes and posters, which have nothing to do with the catalogue's rebuild.
fs::path chemins_sans_ffmpeg(const fs::path& dossier)
{
    fs::create_directories(dossier);
    for (const auto& e : fs::directory_iterator("/usr/bin")) {
        const auto nom = e.path().filename().string();
        if (nom != "ffmpeg" && nom != "ffprobe")
            fs::create_symlink(e.path(), dossier / nom);
    }
    return dossier;
}

std::string id_du_fichier(const Json& catalogue, const std::string& nom_fichier)
{
    for (const auto& f : catalogue.value("films", Json::array()))
        if (f.value("nomFichier", std::string()) == nom_fichier)
            return f.value("id", std::string());
    return {};
}

std::string titre_du_film(const Json& catalogue, const std::string& id)
{
    for (const auto& f : catalogue.value("films", Json::array()))
        if (f.value("id", std::string()) == id)
            return f.value("titre", std::string());
    return {};
}

} // namespace

TEST(ProgrammeCatalogue, CorrectionDuTelephoneReponduePendantLaReconstruction)
{
    ASSERT_TRUE(test::outil_present("curl"));
    test::EnvironnementIsole env;
    env.definir("ZIZUZE_CADRE", "sans-tete");
    env.definir("ZIZUZE_MEDIATHEQUE_HORS_LIGNE", "1");
    const auto partage = env.home() / "Videos";
    bibliotheque(partage / "Films");

    const auto reponses = env.temporaire() / "reponses.jsonl";
    env.definir("ZIZUZE_SANS_TETE_REPONSES", reponses.string());
    env.definir("ZIZUZE_SANS_TETE_SCENARIO", "dossier-choisi " + partage.string() + "\n" +
                                                 "appeler main ecrans_ajouter_dossier {}\n"
                                                 "appeler main ecrans_regler {\"actif\":true}\n"
                                                 "appeler main ecrans_etat {}\n"
                                                 "appeler main mediatheque_rescanner {}\n");
    const std::string path = std::getenv("PATH") ? std::getenv("PATH") : "";
    env.definir("PATH", chemins_sans_ffmpeg(env.temporaire() / "bin").string());
    const auto journal = env.temporaire() / "journal.txt";
    test::Lancement appli({test::programme_brenza().string()}, journal);
    env.definir("PATH", path);
    ASSERT_TRUE(appli.lance());
    ASSERT_TRUE(test::attendre([&] { return test::lignes_fichier(reponses).size() >= 4; }, 120s))
        << appli.journal();
    const auto etat = Json::parse(test::lignes_fichier(reponses)[2]).value("valeur", Json::object());
    ASSERT_EQ(etat["enService"], true) << etat.dump();
    const Telephone tel(env.temporaire(),
                        "https://127.0.0.1:" + std::to_string(etat["port"].get<int>()) + "/zizuze/v1/mediatheque/",
                        etat["jetonDepot"].get<std::string>());

    // The first pass over: every video in the phone's catalogue.
    ASSERT_TRUE(test::attendre(
        [&] {
            const auto g = Json::parse(tel("GET", "generation").corps, nullptr, false);
            return g.is_object() && g.value("enCours", true) == false && g.value("etape", std::string()) == "pret";
        },
        400s))
        << appli.journal().substr(0, 4000);
    const auto avant = tel("GET", "catalogue");
    ASSERT_EQ(avant.statut, 200);
    const auto catalogue = Json::parse(avant.corps, nullptr, false);
    ASSERT_EQ(catalogue.value("films", Json::array()).size(), VIDEOS);
    const auto premier = id_du_fichier(catalogue, "Titre numero 7 (1957).mkv");
    const auto second = id_du_fichier(catalogue, "Titre numero 12345 (1975).mkv");
    ASSERT_FALSE(premier.empty());
    ASSERT_FALSE(second.empty());

    // A first correction starts a rebuild; the second is sent once the journal shows one
    // running (more started than finished), and must be answered before that one ends.
    auto reponse_premier = std::async(std::launch::async, [&] {
        return tel("POST", "corriger", Json{{"media", premier}, {"genre", "film"}, {"titre", "Premier corrigé"}});
    });
    std::size_t finies = 0;
    const bool en_cours = test::attendre(
        [&] {
            const auto texte = test::lire_fichier(journal);
            finies = occurrences(texte, FINIE);
            return occurrences(texte, COMMENCEE) > finies;
        },
        120s);
    ASSERT_TRUE(en_cours) << "aucune reconstruction commencée";
    const auto r = tel("POST", "corriger",
                       Json{{"media", second}, {"genre", "film"}, {"titre", "Second corrigé"}, {"annee", 2001}});
    const auto finies_a_la_reponse = occurrences(test::lire_fichier(journal), FINIE);
    EXPECT_EQ(r.statut, 200) << r.corps;
    EXPECT_EQ(finies_a_la_reponse, finies) << "la correction a attendu la fin de la reconstruction";
    const auto p = reponse_premier.get();
    EXPECT_EQ(p.statut, 200) << p.corps;

    // The catalogue catches up with both.
    Json apres;
    const bool vues = test::attendre(
        [&] {
            const auto c = tel("GET", "catalogue");
            if (c.corps.find("Premier corrigé") == std::string::npos ||
                c.corps.find("Second corrigé") == std::string::npos)
                return false;
            apres = Json::parse(c.corps, nullptr, false);
            return true;
        },
        400s);
    ASSERT_TRUE(vues) << appli.journal().substr(0, 4000);
    EXPECT_EQ(titre_du_film(apres, premier), "Premier corrigé");
    EXPECT_EQ(titre_du_film(apres, second), "Second corrigé");
    EXPECT_EQ(apres.value("films", Json::array()).size(), VIDEOS);
}
