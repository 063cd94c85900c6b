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
#include <string>
#include <vector>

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

// What the checks read of a catalogue: each film's id, file name and title. The text is read
// with the parser's events, never as a whole tree: a 20,000-video catalogue makes a large one,
// slow to build, and the checks read two of them.
struct FilmLu {
    std::string id, nom_fichier, titre;
};

struct CatalogueLu {
    bool valide = false;
    std::vector<FilmLu> films;
};

class LectureCatalogue final : public nlohmann::json_sax<Json> {
public:
    explicit LectureCatalogue(CatalogueLu& lu) : lu_(lu) {}

    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t) override { return true; }
    bool number_unsigned(number_unsigned_t) override { return true; }
    bool number_float(number_float_t, const string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool string(string_t& texte) override
    {
        if (dans_films_ && profondeur_ == 3 && membre_)
            *membre_ = std::move(texte);
        return true;
    }
    bool start_object(std::size_t) override
    {
        if (++profondeur_ == 3 && dans_films_)
            lu_.films.emplace_back();
        return true;
    }
    bool key(string_t& cle) override
    {
        membre_ = nullptr;
        if (profondeur_ == 1)
            cle_racine_ = cle;
        else if (profondeur_ == 3 && dans_films_) {
            auto& f = lu_.films.back();
            membre_ = cle == "id" ? &f.id : cle == "nomFichier" ? &f.nom_fichier : cle == "titre" ? &f.titre : nullptr;
        }
        return true;
    }
    bool end_object() override
    {
        --profondeur_;
        membre_ = nullptr;
        return true;
    }
    bool start_array(std::size_t) override
    {
        if (++profondeur_ == 2 && cle_racine_ == "films")
            dans_films_ = true;
        return true;
    }
    bool end_array() override
    {
        if (profondeur_-- == 2)
            dans_films_ = false;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

private:
    CatalogueLu& lu_;
    int profondeur_ = 0;
    bool dans_films_ = false;
    std::string cle_racine_;
    std::string* membre_ = nullptr;
};

CatalogueLu catalogue_lu(const std::string& texte)
{
    CatalogueLu lu;
    LectureCatalogue lecture(lu);
    lu.valide = Json::sax_parse(texte, &lecture);
    if (!lu.valide)
        lu.films.clear();
    return lu;
}

std::string id_du_fichier(const CatalogueLu& catalogue, const std::string& nom_fichier)
{
    for (const auto& f : catalogue.films)
        if (f.nom_fichier == nom_fichier)
            return f.id;
    return {};
}

std::string titre_du_film(const CatalogueLu& catalogue, const std::string& id)
{
    for (const auto& f : catalogue.films)
        if (f.id == id)
            return f.titre;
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
    const auto catalogue = catalogue_lu(avant.corps);
    ASSERT_TRUE(catalogue.valide) << avant.corps.substr(0, 400);
    ASSERT_EQ(catalogue.films.size(), VIDEOS);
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

    // The catalogue catches up with both. It is fetched again only once its generation has
    // moved: a 20,000-video catalogue is a large answer to send, and each new content comes
    // with a new generation.
    CatalogueLu apres;
    std::optional<Json> generation_vue;
    const bool vues = test::attendre(
        [&] {
            const auto g = Json::parse(tel("GET", "generation").corps, nullptr, false);
            if (!g.is_object() || (generation_vue && g.value("generation", Json()) == *generation_vue))
                return false;
            generation_vue = g.value("generation", Json());
            const auto c = tel("GET", "catalogue");
            if (c.corps.find("Premier corrigé") == std::string::npos ||
                c.corps.find("Second corrigé") == std::string::npos)
                return false;
            apres = catalogue_lu(c.corps);
            return true;
        },
        400s);
    ASSERT_TRUE(vues) << appli.journal().substr(0, 4000);
    ASSERT_TRUE(apres.valide);
    EXPECT_EQ(titre_du_film(apres, premier), "Premier corrigé");
    EXPECT_EQ(titre_du_film(apres, second), "Second corrigé");
    EXPECT_EQ(apres.films.size(), VIDEOS);
}
