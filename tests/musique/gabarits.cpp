#include "gabarits.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "support/environnement.hpp"

namespace zizuze::test::musique {

namespace fs = std::filesystem;

void ffmpeg(const std::vector<std::string>& arguments)
{
    std::vector<std::string> a{"ffmpeg", "-nostdin", "-v", "error", "-y"};
    a.insert(a.end(), arguments.begin(), arguments.end());
    auto r = test::executer(a);
    ASSERT_EQ(r.code, 0) << r.erreurs;
}

void image(const fs::path& sortie, const std::string& couleur)
{
    ffmpeg({"-f", "lavfi", "-i", "color=c=" + couleur + ":s=16x16", "-frames:v", "1", sortie.string()});
}

fs::path meta(const fs::path& dossier, const std::vector<std::string>& globales, const std::vector<Chapitre>& chapitres)
{
    fs::path p = dossier / "meta.txt";
    std::ofstream f(p);
    f << ";FFMETADATA1\n";
    for (const auto& g : globales)
        f << g << "\n";
    for (const auto& c : chapitres)
        f << "[CHAPTER]\nTIMEBASE=1/1000\nSTART=" << c.debut << "\nEND=" << c.fin << "\ntitle=" << c.titre << "\n";
    return p;
}

void mp3_long(const fs::path& sortie)
{
    auto m = meta(sortie.parent_path(), {"title=Longue", "artist=Nina", "date=1999-05-01", "R128_TRACK_GAIN=-2560"},
                  {{0, 100000, "Un"}, {100000, 300000, "Deux"}, {300000, 601000, "Trois"}});
    ffmpeg({"-f", "lavfi", "-i", "sine=frequency=440:duration=601", "-i", m.string(), "-map", "0", "-map_metadata",
            "1", "-map_chapters", "1", "-ac", "1", "-c:a", "libmp3lame", "-b:a", "32k", "-id3v2_version", "3",
            sortie.string()});
}

} // namespace zizuze::test::musique
