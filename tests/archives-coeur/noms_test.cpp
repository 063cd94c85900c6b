// Names on disk: archive extensions, free names, destinations.
#include "commun.hpp"

#include "archives_coeur/extraction.hpp"
#include "archives_coeur/noms.hpp"

#include <fmt/format.h>
#include <unistd.h>

using namespace zizuze::archives;
using namespace zizuze::archives::test;

TEST(Noms, RetirerExtensionsArchive) {
    const std::pair<const char*, const char*> cas[] = {
        {"photos.tar.gz", "photos"},     {"Vacances.part02.rar", "Vacances"}, {"sauvegarde.7z.001", "sauvegarde"},
        {"notes.txt", "notes.txt"},      {"a.b.c.d.zip.001", "a.b.c.d"},     {"ARCHIVE.ZIP", "ARCHIVE"},
        {".zip", ".zip"},                {"film.mkv.001", "film.mkv"},        {"x.part.rar", "x"},
        {"x.tar.gz.zip.rar", "x.tar"},
    };
    for (auto [nom, attendu] : cas) EXPECT_EQ(retirer_extensions_archive(nom), attendu) << nom;
    EXPECT_EQ(suffixe_part("a.part12"), "12");
    EXPECT_FALSE(suffixe_part("a.rar"));
    EXPECT_EQ(dernier_composant("a/b/c/"), "c");
    EXPECT_EQ(dernier_composant(""), "");
}

TEST(Noms, CheminLibre) {
    DossierTemporaire d;
    ecrire_fichier(d / "a.txt", "");
    ecrire_fichier(d / "a (2).txt", "");
    ecrire_fichier(d / ".profil", "");
    fs::create_directory(d / "photos.2024");
    EXPECT_EQ(chemin_libre(d.chemin(), "a.txt", false), d / "a (3).txt");
    EXPECT_EQ(chemin_libre(d.chemin(), ".profil", false), d / ".profil (2)");
    EXPECT_EQ(chemin_libre(d.chemin(), "photos.2024", true), d / "photos.2024 (2)");
    EXPECT_EQ(chemin_libre(d.chemin(), "b.txt", false), d / "b.txt");

    // A link that leads nowhere still holds its name.
    fs::create_symlink(d / "absent", d / "c.txt");
    fs::create_symlink(d / "absent", d / "c (2).txt");
    EXPECT_EQ(chemin_libre(d.chemin(), "c.txt", false), d / "c (3).txt");

    // Past 9999 the process number names the copy, tested like the others.
    for (int n = 1; n <= 9999; ++n) ecrire_fichier(d / (n == 1 ? std::string("n.txt") : fmt::format("n ({}).txt", n)), "");
    // (A process number of 9999 or less is one of the names already taken.)
    const std::string pid = std::to_string(::getpid());
    const fs::path premier = chemin_libre(d.chemin(), "n.txt", false);
    EXPECT_TRUE(premier.filename().string().starts_with("n (" + pid)) << premier;
    EXPECT_FALSE(fs::exists(fs::symlink_status(premier))) << premier;
    ecrire_fichier(premier, "");
    const fs::path second = chemin_libre(d.chemin(), "n.txt", false);
    EXPECT_TRUE(second.filename().string().starts_with("n (" + pid + "-")) << second;
    EXPECT_FALSE(fs::exists(fs::symlink_status(second))) << second;
}

namespace {
ListeArchive liste(std::initializer_list<std::pair<const char*, bool>> entrees) {
    ListeArchive l;
    l.chemin = "/ailleurs/projet.tar.gz";
    std::uint64_t i = 0;
    for (auto [chemin, dossier] : entrees) {
        EntreeArchive e;
        e.chemin = chemin;
        e.dossier = dossier;
        e.index = i++;
        l.entrees.push_back(e);
    }
    return l;
}
} // namespace

TEST(Noms, DestinationIci) {
    DossierTemporaire d;
    auto projet = liste({{"projet/", true}, {"projet/a.txt", false}, {"projet/b/c.txt", false}});
    EXPECT_EQ(choisir_destination_ici(projet, d.chemin(), std::nullopt), d.chemin());
    fs::create_directory(d / "projet");
    EXPECT_EQ(choisir_destination_ici(projet, d.chemin(), std::nullopt), d / "projet (2)");

    auto seul = liste({{"notes.txt", false}});
    ecrire_fichier(d / "notes.txt", "");
    EXPECT_EQ(choisir_destination_ici(seul, d.chemin(), std::nullopt), d.chemin());

    auto deux = liste({{"a.txt", false}, {"b.txt", false}});
    EXPECT_EQ(choisir_destination_ici(deux, d.chemin(), std::nullopt), d / "projet (2)");
    // A selection of one of them is a single file.
    EXPECT_EQ(choisir_destination_ici(deux, d.chemin(), std::set<std::uint64_t>{1}), d.chemin());

    auto absolus = liste({{"./x/y", false}, {"/x/z", false}});
    EXPECT_EQ(choisir_destination_ici(absolus, d.chemin(), std::nullopt), d.chemin());

    auto vide = liste({});
    EXPECT_EQ(choisir_destination_ici(vide, d.chemin(), std::nullopt), d / "projet (2)");
}

// A leading dot belongs to the name: an archive whose one top folder is ".config" goes into a
// folder of its own when ".config" exists, whatever exists under the name without the dot.
TEST(Noms, DestinationIciNomCache) {
    auto cache = liste({{".config/autostart/x.desktop", false}, {"./.config/y", false}});
    const struct {
        const char* present;
        bool ici;
    } cas[] = {{".config", false}, {"config", true}, {nullptr, true}};
    for (const auto& c : cas) {
        DossierTemporaire d;
        if (c.present) fs::create_directory(d / c.present);
        EXPECT_EQ(choisir_destination_ici(cache, d.chemin(), std::nullopt), c.ici ? d.chemin() : d / "projet")
            << (c.present ? c.present : "rien");
    }
}

TEST(Noms, DestinationNommee) {
    EXPECT_EQ(dossier_destination_nomme("/a/photos.tar.gz", "/b"), fs::path("/b/photos"));
    EXPECT_EQ(dossier_destination_nomme("/a/CON.zip", "/b"), fs::path("/b/Archive"));
    EXPECT_EQ(dossier_destination_nomme("/a/", "/b"), fs::path("/b/Archive"));
    EXPECT_EQ(dossier_destination_nomme("/a/\xff.zip", "/b"), fs::path("/b/Archive"));
}

TEST(Noms, NomTemporaireDeSortie) {
    EXPECT_EQ(nom_temporaire_sortie("/d/a.txt"), fs::path("/d/.a.txt.zizuze-part"));
    std::string long_(300, 'n');
    EXPECT_EQ(nom_temporaire_sortie("/d/" + long_), fs::path("/d/." + std::string(120, 'n') + ".zizuze-part"));
    // 120 characters, not bytes.
    std::string accents;
    for (int i = 0; i < 130; ++i) accents += "é";
    std::string attendu;
    for (int i = 0; i < 120; ++i) attendu += "é";
    EXPECT_EQ(nom_temporaire_sortie("/d/" + accents).filename(), "." + attendu + ".zizuze-part");
    // And at most 242 bytes, whole characters only, so that the name fits in 255 bytes; a
    // number makes room for itself.
    std::string cjk;
    for (int i = 0; i < 100; ++i) cjk += "漢";
    const struct {
        unsigned numero;
        std::size_t caracteres;
        const char* suffixe;
    } cas[] = {{0, 80, ""}, {2, 80, ".2"}, {100, 79, ".100"}};
    for (const auto& c : cas) {
        const std::string nom = nom_temporaire_sortie("/d/" + cjk, c.numero).filename().string();
        EXPECT_EQ(nom, "." + cjk.substr(0, 3 * c.caracteres) + c.suffixe + ".zizuze-part") << c.numero;
        EXPECT_LE(nom.size(), 255u);
    }
}
