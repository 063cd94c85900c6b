// A small library made with the real ffmpeg (a 13 s video with sound, a square picture, an
// ASS file with an awkward name) and a context whose catalogue names them.
#pragma once

#include "lecteur/flux/conversions.hpp"
#include "mediatheque/enregistrements/chargement.hpp"
#include "mediatheque/mod/catalogue_construit.hpp"
#include "mediatheque/mod/reconstruction.hpp"
#include "mediatheque/travail/fil_travail.hpp"

#include <fmt/core.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

namespace zizuze::mediatheque::essai {

namespace fs = std::filesystem;

inline const std::string ID = "0123456789abcdef0123456789abcdef";
inline const std::string ID_AUTRE = "fedcba9876543210fedcba9876543210";
inline const std::string NOM_ASS = "it's: a, [b].ass";

inline std::string executer(const std::string& commande)
{
    std::string sortie;
    if (FILE* f = ::popen(commande.c_str(), "r")) {
        char t[4096];
        while (std::size_t n = std::fread(t, 1, sizeof t, f))
            sortie.append(t, n);
        ::pclose(f);
    }
    return sortie;
}

inline std::string guillemets(const fs::path& p)
{
    std::string r = "'";
    for (char c : p.string())
        r += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return r + "'";
}

inline std::string lire(const fs::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

struct Dossier {
    fs::path chemin;
    Dossier()
    {
        std::string modele = (fs::temp_directory_path() / "zizuze-requetes-XXXXXX").string();
        chemin = ::mkdtemp(modele.data());
    }
    ~Dossier()
    {
        std::error_code ec;
        fs::remove_all(chemin, ec);
    }
};

// The media files, made once for the whole test program.
struct Fixtures {
    Dossier dossier;
    fs::path video, image, ass;
    Fixtures()
    {
        video = dossier.chemin / "film.mkv";
        image = dossier.chemin / "poster.jpg";
        ass = dossier.chemin / "sous.ass";
        executer("ffmpeg -v error -y -f lavfi -i testsrc=size=1000x1000 -frames:v 1 " + guillemets(image));
        std::ofstream(ass) << "[Script Info]\nScriptType: v4.00+\nPlayResX: 320\nPlayResY: 240\n\n"
                              "[V4+ Styles]\nFormat: Name, Fontname, Fontsize, PrimaryColour, Alignment\n"
                              "Style: Default,Sans,20,&H00FFFFFF,2\n\n[Events]\n"
                              "Format: Layer, Start, End, Style, Text\n"
                              "Dialogue: 0,0:00:00.00,0:00:13.00,Default,Bonjour\n";
        // Picture, sound and the same text as an embedded ASS stream.
        executer("ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=25 -f lavfi -i sine=frequency=440 -i " +
                 guillemets(ass) + " -map 0:v -map 1:a -map 2:s -t 13 -c:v libx264 -pix_fmt yuv420p -c:a aac -c:s ass " +
                 guillemets(video));
    }
};

inline Fixtures& fixtures()
{
    static Fixtures f;
    return f;
}

// A library folder "Videos" holding Films/Film.mkv, Films/poster.jpg and the ASS file, the
// catalogue's tables naming them, the tools found on the search path (ffmpeg through a
// wrapper that counts its runs), no pass installed but a no-op one.
struct MondeRequetes {
    Dossier donnees, bibliotheque;
    std::shared_ptr<ContexteMediatheque> contexte;
    fs::path film, compte;

    MondeRequetes()
    {
        auto& f = fixtures();
        const auto films = bibliotheque.chemin / "Films";
        fs::create_directories(films);
        film = films / "Film.mkv";
        fs::copy_file(f.video, film);
        fs::copy_file(f.image, films / "poster.jpg");
        fs::copy_file(f.ass, films / NOM_ASS);
        compte = donnees.chemin / "ffmpeg-lancements";
        const auto enveloppe = donnees.chemin / "ffmpeg";
        std::ofstream(enveloppe) << "#!/bin/sh\necho x >> " << guillemets(compte) << "\nexec ffmpeg \"$@\"\n";
        fs::permissions(enveloppe, fs::perms::owner_all);

        passe_travail_installer([](ContexteMediatheque&, const std::string&) -> std::expected<void, std::string> {
            return {};
        });
        contexte = std::make_shared<ContexteMediatheque>(donnees.chemin);
        contexte->conversions = lecteur::flux_effacer_anciens(donnees.chemin, 2);
        auto etat = mediatheque_verrouiller(*contexte);
        mediatheque_charger(contexte->dossier, *etat);
        etat->outils = OutilsFfmpeg{enveloppe, "ffprobe"};
        etat->dossiers = {{"Videos", bibliotheque.chemin, false}};
        Entree e;
        e.media = ID;
        SondeEnregistree s;
        s.duree_s = 13.0;
        s.version = 2;
        AudioEnregistre a;
        a.codec = "aac";
        a.canaux = 1;
        s.audio.push_back(a);
        e.sonde = s;
        etat->cache.videos["Videos/Films/Film.mkv"] = e;
        catalogue_poser(*etat);
    }

    // The catalogue's tables (a rebuild from the bare test state empties them).
    void catalogue_poser(EtatMediatheque& etat)
    {
        auto c = std::make_shared<CatalogueConstruit>();
        c->tables.medias[ID] = "Videos/Films/Film.mkv";
        c->tables.images["X.a"] = SourceImage{SourceImage::Sorte::fichier_voisin, "Videos/Films/poster.jpg", 0, true};
        c->tables.images[ID + ".v"] = SourceImage{SourceImage::Sorte::image_video, "Videos/Films/Film.mkv", 2.0, false};
        c->tables.incrustations[ID + ".s3"] =
            SourceIncrustation{SourceIncrustation::Sorte::fichier_ass, "Videos/Films/" + NOM_ASS, 0};
        c->tables.incrustations[ID + ".s0"] =
            SourceIncrustation{SourceIncrustation::Sorte::flux_ass, "Videos/Films/Film.mkv", 0};
        c->tables.incrustations[ID + ".s7"] =
            SourceIncrustation{SourceIncrustation::Sorte::flux_ass, "Videos/Films/Autre.mkv", 0};
        c->tables.incrustations[ID_AUTRE + ".s1"] =
            SourceIncrustation{SourceIncrustation::Sorte::fichier_ass, "Videos/Films/" + NOM_ASS, 0};
        etat.catalogue = c;
    }
    void catalogue_poser()
    {
        // A rebuild a request left running would empty them again.
        catalogue_reconstructions_attendre(*contexte);
        auto etat = mediatheque_verrouiller(*contexte);
        catalogue_poser(*etat);
    }
    ~MondeRequetes()
    {
        catalogue_reconstructions_attendre(*contexte);
        for (const auto limite_attente = std::chrono::steady_clock::now() + std::chrono::seconds(60);
             (contexte->occupe.load()) && std::chrono::steady_clock::now() < limite_attente;)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        passe_travail_installer(nullptr);
    }

    std::size_t lancements() const
    {
        auto t = lire(compte);
        return static_cast<std::size_t>(std::count(t.begin(), t.end(), '\n'));
    }
};

// ffprobe's "width,height" of the first video stream; empty when unreadable.
inline std::string dimensions(const fs::path& p)
{
    auto s = executer("ffprobe -v error -select_streams v:0 -show_entries stream=width,height -of csv=p=0 " +
                      guillemets(p));
    // A transport stream lists its streams again under its program: the first line is enough.
    return s.substr(0, s.find('\n'));
}

} // namespace zizuze::mediatheque::essai
