// Library paths, side pictures, folder lists and the content fingerprint of a video.
#include "mediatheque/catalogue/chemins_bibliotheque.hpp"

#include "coquille/texte.hpp"
#include "support/environnement.hpp"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace fs = std::filesystem;
using namespace zizuze;
using namespace zizuze::mediatheque;

namespace {

// The fingerprint computed apart, by Python's hmac module, from the rule itself.
std::string empreinte_python(const std::string& cle_hexa, const fs::path& chemin)
{
    static const char* script = R"(
import hmac, hashlib, os, sys
cle = bytes.fromhex(sys.argv[1])
with open(sys.argv[2], 'rb') as f:
    s = os.fstat(f.fileno()).st_size
    tete = f.read(min(s, 65536))
    queue = b''
    if s > 65536:
        f.seek(65536 if s <= 131072 else s - 65536)
        queue = f.read()
print(hmac.new(cle, s.to_bytes(8, 'little') + tete + queue, hashlib.sha256).digest()[:16].hex())
)";
    auto r = test::executer({"python3", "-c", script, cle_hexa, chemin.string()});
    EXPECT_EQ(r.code, 0) << r.erreurs;
    while (!r.sortie.empty() && r.sortie.back() == '\n')
        r.sortie.pop_back();
    return r.sortie;
}

void ecrire_motif(const fs::path& chemin, std::size_t taille)
{
    std::string octets(taille, '\0');
    for (std::size_t i = 0; i < taille; ++i)
        octets[i] = static_cast<char>((i * 131 + i / 7) & 0xFF);
    test::ecrire_fichier(chemin, octets);
}

} // namespace

TEST(CheminsBibliotheque, JointuresEtDossiers)
{
    EXPECT_EQ(chemin_relatif_joindre("", "a.mkv"), "a.mkv");
    EXPECT_EQ(chemin_relatif_joindre("Films", ""), "Films");
    EXPECT_EQ(chemin_relatif_joindre("Films/", "a.mkv"), "Films//a.mkv");
    DossierListe d{.chemin = "Films/SF", .relatif = "SF", .racine = "Films"};
    EXPECT_EQ(chemin_virtuel_former(d, "SF/a.mkv"), "Films/SF/a.mkv");
    d.racine_implicite = true;
    EXPECT_EQ(chemin_virtuel_former(d, "SF/a.mkv"), "SF/a.mkv");

    const std::vector<std::string> saisis = {"\\Films\\Enfants\\", "Films/Enfants", "a/../b", "", "Films//x"};
    EXPECT_EQ(dossiers_normaliser(saisis), (std::vector<std::string>{"Films/Enfants"}));
    std::vector<std::string> beaucoup;
    for (int i = 149; i >= 0; --i)
        beaucoup.push_back("d" + std::to_string(1000 + i));
    auto gardes = dossiers_normaliser(beaucoup);
    ASSERT_EQ(gardes.size(), 100u);
    EXPECT_EQ(gardes.front(), "d1050");
    EXPECT_EQ(gardes.back(), "d1149");
    EXPECT_EQ(dossiers_normaliser(std::vector<std::string>{std::string(501, 'a'), "./x", "ok/"}),
              (std::vector<std::string>{"ok"}));

    const std::vector<DossierListe> listes = {
        {.chemin = "Films", .relatif = "", .racine = "Films", .videos = {"a"}},
        {.chemin = "Films/SF/Alien", .relatif = "SF/Alien", .racine = "Films", .videos = {"b", "c"}},
        {.chemin = "Films/Drame", .relatif = "Drame", .racine = "Films", .videos = {"d"}},
        {.chemin = "Films2", .relatif = "", .racine = "Films2", .videos = {"e"}},
        {.chemin = "Films/SF", .relatif = "SF", .racine = "Films", .videos = {"f"}},
    };
    EXPECT_EQ(taille_sous_dossier(listes, "Films"), 5u);
    EXPECT_EQ(taille_sous_dossier(listes, "Films/SF"), 3u);
    EXPECT_EQ(dossiers_arborescence(std::vector<std::string>{"Films2", "Films", "Vide"}, listes),
              (std::vector<std::string>{"Films2", "Films", "Films/Drame", "Films/SF", "Vide"}));
}

TEST(CheminsBibliotheque, ImageVoisine)
{
    DossierListe d{.chemin = "Films/Alien"};
    const std::optional<std::string> alien = "Alien";
    EXPECT_FALSE(image_voisine_choisir(d, alien, MOTS_AFFICHE));
    d.fichiers = {"folder.webp", "poster.jpg", "alien.jpg", "Alien-Cover.PNG", "alien-poster.jpg", "Alien.mkv"};
    std::vector<std::string> attendus = {"alien-poster.jpg", "Alien-Cover.PNG", "alien.jpg", "poster.jpg", "folder.webp"};
    for (const auto& attendu : attendus) {
        EXPECT_EQ(image_voisine_choisir(d, alien, MOTS_AFFICHE), "Films/Alien/" + attendu);
        std::erase(d.fichiers, attendu);
    }
    EXPECT_FALSE(image_voisine_choisir(d, alien, MOTS_AFFICHE));
    d.fichiers = {"ALIEN-POSTER.JPEG", "alien.jpg", "fanart.png"};
    EXPECT_EQ(image_voisine_choisir(d, alien, MOTS_AFFICHE), "Films/Alien/ALIEN-POSTER.JPEG");
    // The plain name of the video is a poster only.
    EXPECT_EQ(image_voisine_choisir(d, alien, MOTS_FOND), "Films/Alien/fanart.png");
    d.fichiers = {"alien.jpg"};
    EXPECT_FALSE(image_voisine_choisir(d, alien, MOTS_FOND));
    EXPECT_FALSE(image_voisine_choisir(d, std::nullopt, MOTS_AFFICHE));
}

TEST(CheminsBibliotheque, DecodageDesTextes)
{
    EXPECT_EQ(texte_decoder("\x93Hi\x94"), "\u201CHi\u201D");
    EXPECT_EQ(texte_decoder("\xC3\xA9"), "é");
    EXPECT_EQ(texte_decoder("\xE9"), "é");
    EXPECT_EQ(texte_decoder("\xEF\xBB\xBF" "abc"), "abc");
    EXPECT_EQ(texte_decoder("\x80\x85\x8C\x96\x97\x9C\x8A"), "€…Œ–—œ\u008A");
}

TEST(CheminsBibliotheque, EmpreinteEgaleAuCalculDePython)
{
    if (!test::outil_present("python3") || !test::outil_present("truncate"))
        GTEST_SKIP() << "python3 ou truncate absent";
    test::DossierTemporaire tmp{"zizuze-empreinte"};
    std::vector<std::uint8_t> cle(32);
    for (std::size_t i = 0; i < cle.size(); ++i)
        cle[i] = static_cast<std::uint8_t>(i * 7 + 3);
    const auto cle_hexa = coquille::en_hexa(cle);

    ecrire_motif(tmp / "dix", 10);
    ecrire_motif(tmp / "cent_mille", 100000);
    ecrire_motif(tmp / "vide", 0);
    // A sparse 1 GB file: its size is only metadata, nothing is written to the disk.
    auto gros = tmp / "un_go";
    ASSERT_EQ(test::executer({"truncate", "-s", "1G", gros.string()}).code, 0);
    ASSERT_EQ(fs::file_size(gros), 1u << 30);
    ASSERT_EQ(test::executer({"truncate", "-s", "1G", (tmp / "un_go_bis").string()}).code, 0);

    for (auto nom : {"dix", "cent_mille", "vide", "un_go"}) {
        auto e = empreinte_fichier(cle, tmp / nom);
        ASSERT_TRUE(e) << e.error();
        EXPECT_EQ(e->size(), 32u);
        EXPECT_EQ(*e, empreinte_python(cle_hexa, tmp / nom)) << nom;
    }

    // Renamed: the same identity. One byte changed in the middle of a large file: the same.
    const auto cent_mille = empreinte_fichier(cle, tmp / "cent_mille");
    fs::rename(tmp / "cent_mille", tmp / "renomme");
    EXPECT_EQ(empreinte_fichier(cle, tmp / "renomme"), cent_mille);
    const auto avant = empreinte_fichier(cle, gros);
    {
        int fd = ::open(gros.c_str(), O_WRONLY);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::pwrite(fd, "x", 1, 500'000'000), 1);
        ::close(fd);
    }
    EXPECT_EQ(empreinte_fichier(cle, gros), avant);
    EXPECT_EQ(empreinte_fichier(cle, tmp / "un_go_bis"), avant);
    struct stat st {};
    ASSERT_EQ(::stat(gros.c_str(), &st), 0);
    EXPECT_LT(st.st_blocks * 512, 1 << 20) << "le fichier de 1 Go doit rester creux";

    // Another key, another identity; a missing file gives the system's error.
    auto autre = cle;
    autre[0] ^= 1;
    EXPECT_NE(empreinte_fichier(autre, gros), avant);
    auto absent = empreinte_fichier(cle, tmp / "absent");
    ASSERT_FALSE(absent);
    EXPECT_FALSE(absent.error().empty());
}
