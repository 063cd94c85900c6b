// The rebuild over the fixture library: snapshot against its golden file, the generation
// rules (stays on equal data, grows across runs), nothing done without folders, staleness.
#include "bibliotheque_essai.hpp"
#include "golden.hpp"

#include "mediatheque/mod/reconstruction.hpp"

#include <gtest/gtest.h>

#include <chrono>

using namespace zizuze::mediatheque;
using namespace zizuze::mediatheque::essai;
using Json = nlohmann::json;

namespace {

Json instantane(ContexteMediatheque& c)
{
    return Json::parse(*catalogue_poignee(c));
}

std::uint64_t maintenant_ms()
{
    using namespace std::chrono;
    return static_cast<std::uint64_t>(duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count());
}

} // namespace

TEST(CatalogueReconstruire, InstantaneDeLaBibliothequeEgalAuGolden)
{
    DossierTemporaire tmp;
    ContexteMediatheque c(tmp.chemin / "donnees");
    bibliotheque_remplir(*mediatheque_verrouiller(c), tmp.chemin);
    const auto avant = maintenant_ms();
    catalogue_reconstruire(c, "PC-essai");
    auto v = instantane(c);
    ASSERT_TRUE(v.is_object());
    EXPECT_GT(v["generation"].get<std::uint64_t>(), avant);
    EXPECT_TRUE(v["maj"].is_number_unsigned());
    v["maj"] = nullptr;
    v["generation"] = nullptr;
    comparer_golden(v, "catalogue.json");

    // Only films and shows are listed, each content once; samples and "-trailer" files left out.
    std::vector<std::string> noms;
    for (const auto& f : v["films"])
        noms.push_back(f.value("nomFichier", ""));
    EXPECT_EQ(std::count(noms.begin(), noms.end(), "Dune.2021.1080p-sample.mkv"), 0);
    EXPECT_EQ(std::count(noms.begin(), noms.end(), "x-trailer.mkv"), 0);
    EXPECT_EQ(std::count(noms.begin(), noms.end(), "trailer-x.mkv"), 1);
    EXPECT_EQ(std::count(noms.begin(), noms.end(), "The Sample (2010).mkv"), 1);
    EXPECT_EQ(std::count(noms.begin(), noms.end(), "Dune.2021.copie.mkv"), 0);
}

TEST(CatalogueReconstruire, GenerationGardeeSurDonneesEgalesEtCroissanteEntreLesLancements)
{
    DossierTemporaire tmp;
    std::uint64_t premiere = 0;
    {
        ContexteMediatheque c(tmp.chemin / "donnees");
        bibliotheque_remplir(*mediatheque_verrouiller(c), tmp.chemin);
        catalogue_reconstruire(c, "PC-essai");
        premiere = instantane(c)["generation"];
        const auto texte = catalogue_poignee(c);
        catalogue_reconstruire(c, "PC-essai");
        EXPECT_EQ(instantane(c)["generation"], premiere);
        EXPECT_NE(catalogue_poignee(c).get(), texte.get()); // a new snapshot all the same
        // Another computer name is a change.
        catalogue_reconstruire(c, "Autre-PC");
        EXPECT_GT(instantane(c)["generation"].get<std::uint64_t>(), premiere);
        premiere = instantane(c)["generation"];
    }
    // A later run whose clock reads earlier than the saved generation still goes beyond it.
    ecrire(tmp.chemin / "donnees" / FICHIER_GENERATION, Json{{"generation", premiere + 10'000'000'000ULL}}.dump());
    ContexteMediatheque suivant(tmp.chemin / "donnees");
    bibliotheque_remplir(*mediatheque_verrouiller(suivant), tmp.chemin);
    catalogue_reconstruire(suivant, "PC-essai");
    EXPECT_EQ(instantane(suivant)["generation"].get<std::uint64_t>(), premiere + 10'000'000'001ULL);
}

TEST(CatalogueReconstruire, SansDossierOuSansCleRienNeChange)
{
    DossierTemporaire tmp;
    for (bool sans_cle : {false, true}) {
        ContexteMediatheque c(tmp.chemin / "donnees");
        {
            auto g = mediatheque_verrouiller(c);
            bibliotheque_remplir(*g, tmp.chemin);
            if (sans_cle)
                g->reglage.cle = "pas une clé";
            else
                g->dossiers.clear();
        }
        catalogue_reconstruire(c, "PC-essai");
        auto g = mediatheque_verrouiller(c);
        EXPECT_EQ(g->generation, 0u);
        EXPECT_EQ(g->empreinte, (std::array<std::uint8_t, 32>{}));
        EXPECT_FALSE(g->catalogue);
        EXPECT_EQ(*g->instantane, "");
    }
}

TEST(CatalogueReconstruire, PerimeApresSixCentsSecondesPassees)
{
    using namespace std::chrono;
    const auto t0 = steady_clock::now();
    EtatMediatheque e;
    EXPECT_FALSE(catalogue_perime_a(e, t0)); // no folder, never scanned
    e.dossiers = {{"Videos", "/tmp", false}};
    EXPECT_TRUE(catalogue_perime_a(e, t0)); // folders, no scan yet
    e.dernier_parcours = t0;
    EXPECT_FALSE(catalogue_perime_a(e, t0 + seconds(600)));
    EXPECT_TRUE(catalogue_perime_a(e, t0 + seconds(600) + nanoseconds(1)));
}

TEST(CatalogueReconstruire, EtatPourLesTelephones)
{
    DossierTemporaire tmp;
    ContexteMediatheque c(tmp.chemin / "donnees");
    bibliotheque_remplir(*mediatheque_verrouiller(c), tmp.chemin);
    catalogue_reconstruire(c, "PC-essai");
    mediatheque_verrouiller(c)->etape = "sonde";
    c.occupe = true;
    auto v = catalogue_etat_json(c);
    EXPECT_EQ(v.dump(), Json({{"enCours", true}, {"etape", "sonde"}, {"generation", instantane(c)["generation"]}}).dump());
}

TEST(CatalogueReconstruire, AfficheRemplaceeNouvelleCleEtNouvelleGeneration)
{
    DossierTemporaire tmp;
    ContexteMediatheque c(tmp.chemin / "donnees");
    bibliotheque_remplir(*mediatheque_verrouiller(c), tmp.chemin);
    auto affiche_heat = [&] {
        const auto v = instantane(c);
        for (const auto& f : v["films"])
            if (f["nomFichier"] == "Heat.1995.mkv")
                return f["affiche"].get<std::string>();
        return std::string();
    };
    catalogue_reconstruire(c, "PC-essai");
    const auto avant = affiche_heat();
    const auto generation = instantane(c)["generation"];
    // Python: sha256("l:Videos/Films/Heat (1995)/poster.jpg:4:1600000000")[:4].
    EXPECT_EQ(avant, media_de(5) + ".a.84e94988");
    ecrire(tmp.chemin / "Videos/Films/Heat (1995)/poster.jpg", "une autre image");
    catalogue_reconstruire(c, "PC-essai");
    EXPECT_NE(affiche_heat(), avant);
    EXPECT_TRUE(affiche_heat().starts_with(media_de(5) + ".a."));
    EXPECT_GT(instantane(c)["generation"].get<std::uint64_t>(), generation.get<std::uint64_t>());
}
