// The content types and the journal's trimming, as tables over the functions the commands
// use.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <fstream>

#include "coquille/types_mime.hpp"
#include "mon_pc/stockage/journal.hpp"
#include "support/environnement.hpp"

using namespace zizuze;
using namespace zizuze::mon_pc;
namespace fs = std::filesystem;

TEST(MonPcTypes, UneTablePourLeServeurEtLeTelephone)
{
    const std::pair<const char*, const char*> cas[] = {
        {"A.JPG", "image/jpeg"},         {"film.mkv", "video/x-matroska"},  {"x.wmv", "video/x-ms-wmv"},
        {"x.asf", "video/x-ms-asf"},     {"son.opus", "audio/ogg"},         {"a/b.m4b", "audio/mp4"},
        {"archive.tar.gz", "application/octet-stream"}, {"sans", "application/octet-stream"},
        {"dossier.mp4/fichier", "application/octet-stream"}, {"x.\xFF", "application/octet-stream"},
    };
    for (const auto& [nom, type] : cas)
        EXPECT_EQ(coquille::type_mime_par_extension(nom), type) << nom;
}

TEST(MonPcJournal, LignesEchappeesEtTaille)
{
    test::DossierTemporaire d;
    const fs::path dossier = d / "appli";
    journal_mon_pc(dossier, "Tel \"1\"\\", "apercu", "a\nb");
    const fs::path fichier = dossier / "mon-pc-journal.jsonl";
    {
        std::ifstream f(fichier);
        std::string l1, l2;
        std::getline(f, l1);
        EXPECT_FALSE(std::getline(f, l2));
        EXPECT_TRUE(l1.starts_with(R"({"action":"apercu","detail":"a\nb","t":)")) << l1;
        EXPECT_TRUE(l1.ends_with(R"(,"tel":"Tel \"1\"\\"})")) << l1;
    }
    // 2500 lines past the limit: the last 2000 stay, each ended, none empty.
    std::string gros;
    for (int i = 1; i <= 2500; ++i)
        gros += "{\"n\":" + std::to_string(i) + ",\"r\":\"" + std::string(250, 'x') + "\"}\n";
    {
        std::ofstream(fichier, std::ios::binary | std::ios::trunc) << gros;
    }
    journal_mon_pc(dossier, "", "coupe", "");
    std::ifstream f(fichier);
    std::vector<std::string> lignes;
    for (std::string l; std::getline(f, l);)
        lignes.push_back(l);
    ASSERT_EQ(lignes.size(), 2000u);
    EXPECT_TRUE(lignes.front().starts_with("{\"n\":502,"));
    EXPECT_TRUE(lignes.back().starts_with("{\"action\":\"coupe\""));
    struct stat st {};
    ASSERT_EQ(::stat(fichier.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // At the limit exactly, nothing is rewritten.
    EXPECT_EQ(dernieres_lignes("a\r\nb\n", 5), "a\nb\n");
    EXPECT_EQ(lignes_journal("a\n\nb").size(), 3u);
}
