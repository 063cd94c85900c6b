// 7z archives we write, checked by 7zz (test, listing, blocks) and read back by our reader.
#include "commun7z.hpp"

#include "archives_coeur/7z/ecrivain.hpp"
#include "archives_coeur/base/volumes.hpp"

#include <fcntl.h>
#include <unistd.h>

namespace zizuze::archives::test {
namespace {

// A plain file as the writer's destination.
class EcrivainFichier final : public Ecrivain {
public:
    explicit EcrivainFichier(const fs::path& p) : fd_(::open(p.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644)) {}
    ~EcrivainFichier() override { ::close(fd_); }
    ResultatEs<std::size_t> ecrire(std::span<const std::uint8_t> o) override {
        auto n = ::write(fd_, o.data(), o.size());
        if (n < 0) return std::unexpected(ErreurEs::systeme(errno));
        return static_cast<std::size_t>(n);
    }
    ResultatEs<std::uint64_t> positionner(Origine origine, std::int64_t d) override {
        auto r = ::lseek(fd_, d, origine == Origine::Debut ? SEEK_SET : origine == Origine::Fin ? SEEK_END : SEEK_CUR);
        if (r < 0) return std::unexpected(ErreurEs::systeme(errno));
        return static_cast<std::uint64_t>(r);
    }
    ResultatEs<void> vider() override { return {}; }

private:
    int fd_;
};

// The elements of a tree, folders before their content, as the gathering step makes them.
std::vector<ElementSource> elements_de(const fs::path& racine, const std::string& nom) {
    std::vector<ElementSource> v;
    v.push_back({racine, nom, Horodatage{1'600'000'000, 5}, 0, true});
    std::vector<fs::path> chemins;
    for (const auto& e : fs::recursive_directory_iterator(racine)) chemins.push_back(e.path());
    std::sort(chemins.begin(), chemins.end());
    for (const auto& p : chemins) {
        const bool dossier = fs::is_directory(p);
        v.push_back({p, nom + "/" + fs::relative(p, racine).generic_string(), Horodatage{1'700'000'000, 0},
                     dossier ? 0 : fs::file_size(p), dossier});
    }
    return v;
}

Resultat ecrire(const fs::path& sortie, const std::vector<ElementSource>& elements, OptionsCreation o,
                ControleTache& controle) {
    EcrivainFichier f(sortie);
    o.format = FormatCreation::SeptZ;
    return ecrire_7z(f, elements, o, controle);
}

struct CasEcriture {
    const char* nom;
    std::uint32_t niveau;
    const char* mdp;
    bool noms;
};
void PrintTo(const CasEcriture& c, std::ostream* o) { *o << c.nom; }

class Ecriture7z : public ::testing::TestWithParam<CasEcriture> {};

TEST_P(Ecriture7z, SeptZipLaTesteEtNotreLecteurLaRelit) {
    const auto& c = GetParam();
    DossierTemporaire d;
    ecrire_arbre(d / "src", 150000);
    OptionsCreation o;
    o.niveau = c.niveau;
    if (c.mdp) o.mdp = c.mdp;
    o.chiffrer_noms = c.noms;
    ControleTache controle;
    auto elements = elements_de(d / "src", "src");
    ASSERT_TRUE(ecrire(d / "a.7z", elements, o, controle));
    EXPECT_EQ(controle.entrees_faites.load(), 5u);

    std::vector<std::string> t = {"env", "-C", d.chemin().string(), "7zz", "t", "-bd", "a.7z"};
    if (c.mdp) t.push_back(std::string("-p") + c.mdp);
    auto test = executer(t, std::string());
    EXPECT_EQ(test.code, 0) << test.sortie << test.erreurs;

    // Extracted by 7zz: the same bytes as the sources.
    std::vector<std::string> x = {"7zz", "x", "-bd", "-y", "-osortie", "a.7z"};
    if (c.mdp) x.push_back(std::string("-p") + c.mdp);
    lancer(d.chemin(), x);
    EXPECT_EQ(empreintes_arbre(d / "sortie/src"), empreintes_arbre(d / "src"));

    const std::optional<std::string> mdp = c.mdp ? std::optional<std::string>(c.mdp) : std::nullopt;
    auto liste = ouvrir_archive(d / "a.7z", mdp);
    ASSERT_TRUE(liste) << liste.error().texte();
    EXPECT_EQ(liste->noms_chiffres, c.mdp && c.noms);
    RecepteurEmpreintes r;
    ASSERT_TRUE(extraire_entrees(*liste, std::nullopt, r, controle));
    std::map<std::string, std::string> attendu;
    attendu["src"] = "dossier";
    for (auto& [k, v] : empreintes_arbre(d / "src")) attendu["src/" + k] = v;
    EXPECT_EQ(r.empreintes, attendu);
    EXPECT_TRUE(r.erreurs.empty());
    for (const auto& e : liste->entrees)
        if (e.chemin == "src/vide.txt") {
            EXPECT_EQ(e.date, 1'700'000'000);
        }

    if (c.mdp) {
        auto faux = ouvrir_archive(d / "a.7z", std::string("pas celui-là"));
        if (c.noms) {
            ASSERT_FALSE(faux);
            EXPECT_TRUE(faux.error().est<MotDePasseFaux>()) << faux.error().texte();
        } else {
            ASSERT_TRUE(faux);
            RecepteurEmpreintes rf;
            ASSERT_TRUE(extraire_entrees(*faux, std::nullopt, rf, controle));
            EXPECT_EQ(rf.erreurs.size(), 4u);
            for (const auto& [k, e] : rf.erreurs) EXPECT_TRUE(e.est<MotDePasseFaux>()) << k << " " << e.texte();
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Options, Ecriture7z,
                         ::testing::Values(CasEcriture{"niveau0", 0, nullptr, false},
                                           CasEcriture{"niveau9", 9, nullptr, false},
                                           CasEcriture{"noms_sans_mdp", 5, nullptr, true},
                                           CasEcriture{"donnees_chiffrees", 3, "mot de passe é", false},
                                           CasEcriture{"noms_chiffres", 6, "secret", true}),
                         [](const auto& i) { return std::string(i.param.nom); });

TEST(Ecriture7zNoms, NomsChiffresInvisiblesSansMotDePasse) {
    DossierTemporaire d;
    ecrire_arbre(d / "src", 1000);
    OptionsCreation o;
    o.mdp = "clé";
    o.chiffrer_noms = true;
    ControleTache controle;
    ASSERT_TRUE(ecrire(d / "a.7z", elements_de(d / "src", "racine-secrete"), o, controle));
    auto l = executer({"env", "-C", d.chemin().string(), "7zz", "l", "-bd", "a.7z"}, std::string());
    EXPECT_NE(l.code, 0);
    EXPECT_EQ((l.sortie + l.erreurs).find("racine-secrete"), std::string::npos) << l.sortie;
    EXPECT_EQ((l.sortie + l.erreurs).find("texte.txt"), std::string::npos) << l.sortie;
    auto t = executer({"env", "-C", d.chemin().string(), "7zz", "t", "-bd", "-pclé", "a.7z"});
    EXPECT_EQ(t.code, 0) << t.sortie;
    auto lp = executer({"env", "-C", d.chemin().string(), "7zz", "l", "-bd", "-pclé", "a.7z"});
    EXPECT_NE(lp.sortie.find("racine-secrete/sous/texte.txt"), std::string::npos) << lp.sortie;
}

TEST(Ecriture7zBlocs, QuatreMilleCinqCentsFichiersFontTroisBlocs) {
    DossierTemporaire d;
    fs::create_directories(d / "src");
    for (int i = 0; i < 4500; ++i) ecrire_fichier(d / "src" / fmt::format("f{:04}.txt", i), fmt::format("fichier {}\n", i));
    ControleTache controle;
    OptionsCreation o;
    o.niveau = 1;
    auto elements = elements_de(d / "src", "src");
    ASSERT_TRUE(ecrire(d / "a.7z", elements, o, controle));
    EXPECT_EQ(controle.entrees_faites.load(), 4500u);
    auto l = executer({"env", "-C", d.chemin().string(), "7zz", "l", "-slt", "-bd", "a.7z"});
    ASSERT_EQ(l.code, 0) << l.erreurs;
    EXPECT_NE(l.sortie.find("Blocks = 3\n"), std::string::npos) << l.sortie.substr(0, 600);
    auto liste = ouvrir_archive(d / "a.7z");
    ASSERT_TRUE(liste);
    EXPECT_EQ(liste->entrees.size(), 4501u);
    EXPECT_TRUE(liste->solide);
    auto x = lire_entree_en_memoire(*liste, 4500, 100, controle);
    ASSERT_TRUE(x) << x.error().texte();
    EXPECT_EQ(std::string(x->begin(), x->end()), "fichier 4499\n");
}

TEST(Ecriture7zVolumes, EnVolumesDe4096Octets) {
    DossierTemporaire d;
    ecrire_arbre(d / "src", 20000);
    ControleTache controle;
    OptionsCreation o;
    o.format = FormatCreation::SeptZ;
    o.mdp = "v";
    o.chiffrer_noms = true;
    {
        EcrivainVolumes volumes((d / "a.7z").string(), 4096);
        ASSERT_TRUE(ecrire_7z(volumes, elements_de(d / "src", "src"), o, controle));
        EXPECT_GE(volumes.nombre_parties(), 3u);
        volumes.fermer();
    }
    auto t = executer({"env", "-C", d.chemin().string(), "7zz", "t", "-bd", "-pv", "a.7z.001"});
    EXPECT_EQ(t.code, 0) << t.sortie;
    auto liste = ouvrir_archive(d / "a.7z.001", std::string("v"));
    ASSERT_TRUE(liste) << liste.error().texte();
    RecepteurEmpreintes r;
    ASSERT_TRUE(extraire_entrees(*liste, std::nullopt, r, controle));
    EXPECT_EQ(r.empreintes.at("src/sous/texte.txt"), sha256_fichier(d / "src/sous/texte.txt"));
    EXPECT_TRUE(r.erreurs.empty());
}

TEST(Ecriture7zVide, ArchiveSansEntreeEtAnnulation) {
    DossierTemporaire d;
    ControleTache controle;
    ASSERT_TRUE(ecrire(d / "vide.7z", {}, {}, controle));
    auto t = executer({"env", "-C", d.chemin().string(), "7zz", "t", "-bd", "vide.7z"});
    EXPECT_EQ(t.code, 0) << t.sortie;
    auto liste = ouvrir_archive(d / "vide.7z");
    ASSERT_TRUE(liste) << liste.error().texte();
    EXPECT_TRUE(liste->entrees.empty());

    ecrire_arbre(d / "src", 1000);
    controle.annule = true;
    auto r = ecrire(d / "annulee.7z", elements_de(d / "src", "src"), {}, controle);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().est<Annule>());
}

} // namespace
} // namespace zizuze::archives::test
