// A small fixture library: empty files named like releases in a temporary folder, their
// walk records and cache entries, a fixed installation key.
#pragma once

#include "mediatheque/enregistrements/cle.hpp"
#include "mediatheque/enregistrements/etat.hpp"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zizuze::mediatheque::essai {

namespace fs = std::filesystem;

// 32 bytes 0x01..0x20 in the stored form.
inline std::string cle_fixe()
{
    CleInstallation c{};
    for (std::size_t i = 0; i < c.size(); ++i)
        c[i] = static_cast<std::uint8_t>(i + 1);
    return cle_en_texte(c);
}

struct DossierTemporaire {
    fs::path chemin;
    DossierTemporaire()
    {
        std::string modele = (fs::temp_directory_path() / "zizuze-mod-XXXXXX").string();
        chemin = mkdtemp(modele.data());
    }
    ~DossierTemporaire() { std::error_code ec; fs::remove_all(chemin, ec); }
};

inline void ecrire(const fs::path& p, const std::string& contenu = {})
{
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << contenu;
}

inline std::string media_de(std::size_t n)
{
    char t[33];
    std::snprintf(t, sizeof t, "%032zx", n + 0xabc000);
    return t;
}

// Fills the state (settings, folders, walk, cache) of a library under `racine`, marked loaded.
inline void bibliotheque_remplir(EtatMediatheque& etat, const fs::path& racine)
{
    const fs::path videos = racine / "Videos";
    struct Fichier {
        std::string relatif; // below the library folder
        std::string nom;
    };
    const std::vector<Fichier> fichiers{
        {"Films", "Dune.2021.1080p.BluRay.x264.mkv"},
        {"Films", "Dune.2021.1080p-sample.mkv"},
        {"Films", "The Sample (2010).mkv"},
        {"Films", "x-trailer.mkv"},
        {"Films", "trailer-x.mkv"},
        {"Films/Heat (1995)", "Heat.1995.mkv"},
        {"Films/Heat (1995)/Bonus", "01.mkv"},
        {"Films/Heat (1995)/Bonus", "Making of.mkv"},
        {"Films/Copie", "Dune.2021.copie.mkv"}, // same content as the first
        {"Films/UHD", "Dune.2021.2160p.mkv"},    // another copy of the same film
        {"Series/Kaamelott/Saison 1", "Kaamelott.S01E01.mkv"},
        {"Series/Kaamelott/Saison 1", "Kaamelott.S01E02.mkv"},
        {"Depuis mon téléphone", "VID_20230601.mp4"},
        {"Spectacles", "Gad Elmaleh - Papa est en haut (2008).mkv"},
    };
    etat.charge = true;
    etat.reglage.cle = cle_fixe();
    etat.dossiers = {{"Videos", videos, false}};
    std::map<std::string, DossierParcouru> records;
    std::size_t n = 0;
    for (const auto& f : fichiers) {
        ecrire(videos / f.relatif / f.nom);
        const std::string chemin = "Videos/" + f.relatif;
        auto& d = records[chemin];
        d.chemin = chemin;
        d.relatif = f.relatif;
        d.dossier = "Videos";
        // The phone video was taken on 2023-06-01: its album's year.
        const std::uint64_t modifie = f.nom.starts_with("VID_") ? 1685620800000ULL : 1000;
        d.videos.push_back({f.nom, 1000 + n, modifie});
        Entree e;
        e.media = f.nom == "Dune.2021.copie.mkv" ? media_de(0) : media_de(n);
        e.modifie = modifie;
        e.taille = 1000 + n;
        e.sonde = SondeEnregistree{};
        e.sonde->duree_s = 600.0 + static_cast<double>(n);
        e.sonde->version = 2;
        etat.cache.videos[chemin + "/" + f.nom] = e;
        ++n;
    }
    // A .nfo written by hand and a poster beside Heat.
    ecrire(videos / "Films/Heat (1995)/Heat.1995.nfo",
           "<?xml version=\"1.0\"?>\n<movie>\n  <title>Heat</title>\n  <year>1995</year>\n"
           "  <plot>Un braqueur et un policier.</plot>\n</movie>\n");
    ecrire(videos / "Films/Heat (1995)/poster.jpg", "jpeg");
    // A fixed time: the poster's key carries a version made from its size and time.
    const timespec temps[2] = {{1600000000, 0}, {1600000000, 0}};
    ::utimensat(AT_FDCWD, (videos / "Films/Heat (1995)/poster.jpg").c_str(), temps, 0);
    records["Videos/Films/Heat (1995)"].autres = {"Heat.1995.nfo", "poster.jpg"};
    for (auto& [cle, d] : records)
        etat.parcours.push_back(d);
    // A doubtful identification is offered for review.
    auto& trailer = etat.cache.videos["Videos/Films/trailer-x.mkv"];
    trailer.identification = Identification{"doute", std::string("duree"), InfosEnregistrees{}, "trailer x|", 1, 3};
    trailer.identification->infos->wikidata = "Q99";
    trailer.identification->infos->titre = "Trailer X";
    trailer.identification->infos->annee = 1999;
    // A correction: the sample-titled film is a show for the user.
    etat.reglage.corrections[media_de(2)] = Correction{"spectacle", std::string("The Sample"), 2010, {}, {}};
}

} // namespace zizuze::mediatheque::essai
