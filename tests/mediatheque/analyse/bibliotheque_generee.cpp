#include "bibliotheque_generee.hpp"

#include "../../lecteur/essai_lecteur.hpp"
#include "mediatheque/enregistrements/cle.hpp"
#include "support/environnement.hpp"

#include <fmt/core.h>

#include <fstream>

namespace zizuze::test {

namespace fs = std::filesystem;

namespace {

void texte(const fs::path& p, const std::string& contenu)
{
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << contenu;
}

std::string script_ass(const std::string& dialogue)
{
    return "[Script Info]\nScriptType: v4.00+\nPlayResX: 320\nPlayResY: 240\n\n[V4+ Styles]\n"
           "Format: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, OutlineColour, BackColour, Bold, "
           "Italic, Underline, StrikeOut, ScaleX, ScaleY, Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, "
           "MarginL, MarginR, MarginV, Encoding\n"
           "Style: Default,Arial,20,&H00FFFFFF,&H000000FF,&H00000000,&H00000000,0,0,0,0,100,100,0,0,1,1,0,2,10,10,10,1\n\n"
           "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
           "Dialogue: 0,0:00:00.50,0:00:02.00,Default,,0,0,0,,{\\i1}Bonjour, vous\n"
           "Dialogue: 0,0:00:01.00,0:00:02.50,Default,,0,0,0,," + dialogue + "\n";
}

} // namespace

void bibliotheque_generer(const fs::path& racine)
{
    const auto saison = racine / "Series/Essai/Saison 1";
    fs::create_directories(saison);
    for (int i = 0; i < 3; ++i) {
        const double debut = DEBUTS_INTRO[i];
        ffmpeg({"-f", "lavfi", "-i", fmt::format("anoisesrc=seed={}:d={}:r=8000:a=0.5", 100 + i, debut),
                "-f", "lavfi", "-i", "anoisesrc=seed=7:d=40:r=8000:a=0.5",
                "-f", "lavfi", "-i", fmt::format("anoisesrc=seed={}:d={}:r=8000:a=0.5", 200 + i, 100 - debut),
                "-f", "lavfi", "-i", "anoisesrc=seed=9:d=40:r=8000:a=0.5",
                "-f", "lavfi", "-i", "color=c=gray:s=32x32:r=1:d=180",
                "-filter_complex", "[0:a][1:a][2:a][3:a]concat=n=4:v=0:a=1[a]", "-map", "4:v", "-map", "[a]",
                "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:a", "pcm_s16le",
                (saison / fmt::format("Essai.S01E0{}.mkv", i + 1)).string()});
    }
    const auto films = racine / "Films";
    fs::create_directories(films);
    ffmpeg({"-f", "lavfi", "-i", "color=c=gray:s=64x36:r=2:d=1150", "-f", "lavfi", "-i", "color=c=black:s=64x36:r=2:d=150",
            "-filter_complex", "[0:v][1:v]concat=n=2:v=1:a=0[v]", "-map", "[v]", "-c:v", "libx264", "-preset",
            "ultrafast", "-g", "4", "-sc_threshold", "0", "-pix_fmt", "yuv420p", (films / "Noir.2020.mkv").string()});

    texte(racine.parent_path() / "avec.ass", script_ass("{\\fad(200,300)}Au revoir"));
    texte(racine.parent_path() / "sans.ass", script_ass("{\\pos(10,20)\\b1}Au revoir"));
    ffmpeg({"-f", "lavfi", "-i", "color=c=gray:s=32x32:r=1:d=3", "-i", (racine.parent_path() / "avec.ass").string(), "-i",
            (racine.parent_path() / "sans.ass").string(), "-map", "0", "-map", "1", "-map", "2", "-c:v", "libx264",
            "-preset", "ultrafast", "-pix_fmt", "yuv420p", "-c:s", "copy", (films / "Sous.Titres.2019.mkv").string()});

    texte(racine.parent_path() / "chapitres.txt",
          ";FFMETADATA1\n[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=10000\ntitle=Intro\n"
          "[CHAPTER]\nTIMEBASE=1/1000\nSTART=10000\nEND=50000\ntitle=Épisode\n"
          "[CHAPTER]\nTIMEBASE=1/1000\nSTART=50000\nEND=60000\ntitle=Générique de fin\n");
    ffmpeg({"-f", "lavfi", "-i", "color=c=gray:s=32x32:r=1:d=60", "-i", (racine.parent_path() / "chapitres.txt").string(),
            "-map", "0", "-map_metadata", "1", "-map_chapters", "1", "-c:v", "libx264", "-preset", "ultrafast",
            "-pix_fmt", "yuv420p", (films / "Chapitres.2018.mkv").string()});
}

void petites_videos(const fs::path& racine, int nombre)
{
    fs::create_directories(racine / "Films");
    for (int i = 0; i < nombre; ++i)
        ffmpeg({"-f", "lavfi", "-i", fmt::format("color=c=gray:s=32x32:r=1:d=1"), "-c:v", "libx264", "-preset",
                "ultrafast", "-pix_fmt", "yuv420p", (racine / "Films" / fmt::format("Petit.{}.mkv", 2000 + i)).string()});
}

std::unique_ptr<mediatheque::ContexteMediatheque> contexte_essai(const fs::path& donnees, const fs::path& partage,
                                                                 bool outils)
{
    auto c = std::make_unique<mediatheque::ContexteMediatheque>(donnees);
    auto etat = mediatheque::mediatheque_verrouiller(*c);
    etat->charge = true;
    mediatheque::CleInstallation cle{};
    for (std::size_t i = 0; i < cle.size(); ++i)
        cle[i] = static_cast<std::uint8_t>(i + 1);
    etat->reglage.cle = mediatheque::cle_en_texte(cle);
    etat->dossiers = {{"Videos", partage, false}};
    if (outils)
        etat->outils = mediatheque::OutilsFfmpeg{"/usr/bin/ffmpeg", "/usr/bin/ffprobe"};
    return c;
}

} // namespace zizuze::test
