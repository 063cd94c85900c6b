// bench_mediatheque_cache generer <file> [videos] | charger <file> | enregistrer <file>
// Prints "<milliseconds> <peak resident KiB>" for charger and enregistrer.
#include "mediatheque/enregistrements/cache/cache.hpp"
#include "mediatheque/enregistrements/chargement.hpp"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <sys/resource.h>

using namespace zizuze::mediatheque;

namespace {

long pic_ko()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Read as the loader does: one buffer of the file's size.
std::string lire(const std::filesystem::path& chemin)
{
    std::string s;
    std::FILE* f = std::fopen(chemin.c_str(), "rb");
    if (!f)
        return s;
    std::fseek(f, 0, SEEK_END);
    s.resize(static_cast<std::size_t>(std::ftell(f)));
    std::fseek(f, 0, SEEK_SET);
    s.resize(std::fread(s.data(), 1, s.size(), f));
    std::fclose(f);
    return s;
}

std::string hex(std::mt19937_64& h, int n)
{
    static const char c[] = "0123456789abcdef";
    std::string s;
    for (int i = 0; i < n; ++i)
        s += c[h() % 16];
    return s;
}

Cache generer(std::size_t n)
{
    std::mt19937_64 h(42);
    Cache c;
    const char* mots[] = {"Le", "Retour", "de", "l'Été", "Nuit", "Étoile", "Chevalier", "Océan", "Gare", "Ville"};
    auto titre = [&] {
        std::string t;
        for (int i = 0; i < 3; ++i)
            t += std::string(i ? " " : "") + mots[h() % 10];
        return t;
    };
    for (std::size_t i = 0; i < n; ++i) {
        Entree e;
        e.taille = 700'000'000 + h() % 4'000'000'000;
        e.modifie = 1'600'000'000'000 + h() % 100'000'000'000;
        e.media = hex(h, 32);
        SondeEnregistree s;
        s.duree_s = 1200 + static_cast<double>(h() % 6'000'000) / 1000.0;
        s.video = VideoEnregistree{"hevc", "Main 10", 10, 3840, 2160, "hdr10"};
        s.conteneur = "matroska,webm";
        s.audio = {AudioEnregistre{0, "fr", "Français 5.1", 6, true, false, "eac3", std::nullopt},
                   AudioEnregistre{1, "en", std::nullopt, 2, false, false, "aac", "LC"}};
        s.integres = {IntegreEnregistre{2, "fr", "Forcés", true, false, true, "srt", "subrip", std::nullopt},
                      IntegreEnregistre{3, "en", "SDH", false, true, true, "ass", "ass", false}};
        for (int k = 0; k < 8; ++k)
            s.chapitres.push_back({k * 300.5, "Chapitre " + std::to_string(k + 1)});
        s.version = 2;
        e.sonde = std::move(s);
        Identification id{"sur", std::nullopt, InfosEnregistrees{}, "", 1'700'000'000'000 + h() % 1000, 3};
        id.infos->wikidata = "Q" + std::to_string(h() % 100'000'000);
        id.infos->titre = titre();
        id.infos->annee = static_cast<std::uint16_t>(1950 + h() % 75);
        id.infos->duree_min = static_cast<std::uint32_t>(80 + h() % 100);
        id.infos->genres = {"drame", "comédie"};
        id.infos->realisateurs = {"Réalisatrice Un"};
        id.infos->acteurs = {"Acteur Un", "Actrice Deux", "Acteur Trois"};
        id.infos->synopsis = "Une histoire où « " + titre() + " » rencontre " + titre() + ".\nFin.";
        id.question = id.infos->titre + "|" + std::to_string(*id.infos->annee);
        e.identification = std::move(id);
        e.reperes = ReperesCalcules{1, Reperes{std::pair{60u, 150u}, 2500u, "empreinte", 90}};
        e.ajoute = e.modifie;
        c.videos["Films/" + titre() + " (" + std::to_string(i) + ").mkv"] = std::move(e);
    }
    for (std::size_t i = 0; i < n / 10; ++i) {
        const std::string q = "Q" + std::to_string(i);
        c.series["serie:" + q] = Identification{"inconnu", "generique", std::nullopt, titre() + "|", 5, 3};
        c.sagas.films[q] = SeriesDuFilm{2, {{"Q7", 1.0}, {"Q8", std::nullopt}}, {"Q9"}, 5, false};
        c.enrichi.intrigues[q + ":fr"] = Intrigue{"Court résumé.", "Résumé complet " + titre(), "fr", "https://fr.wikipedia.org/wiki/X", 5, 1};
        FicheTmdb f;
        f.tmdb = h() % 1'000'000;
        f.titre = titre();
        f.resume = "Résumé TMDB.";
        f.acteurs = {ActeurTmdb{"Nom", "Rôle", "/p.jpg"}};
        f.genres = {18, 35};
        f.le = 5;
        f.version = 3;
        c.enrichi.tmdb["film:" + q] = std::move(f);
    }
    return c;
}

template <class F>
double chrono_ms(F&& f)
{
    const auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3)
        return 2;
    const std::string mode = argv[1];
    const std::filesystem::path fichier = argv[2];
    if (mode == "generer") {
        const std::size_t n = argc > 3 ? std::stoul(argv[3]) : 20000;
        EtatMediatheque etat;
        etat.cache = generer(n);
        std::string texte;
        cache_ecrire_json(etat.cache, texte);
        std::ofstream(fichier, std::ios::binary) << texte;
        return 0;
    }
    if (mode == "charger") {
        Cache c;
        const double ms = chrono_ms([&] {
            const std::string texte = lire(fichier);
            auto r = cache_lire_json(texte);
            if (!r) {
                std::fprintf(stderr, "%s\n", r.error().c_str());
                std::exit(1);
            }
            c = std::move(*r);
        });
        std::printf("%.1f %ld\n", ms, pic_ko());
        return c.videos.empty();
    }
    if (mode == "enregistrer") {
        auto r = cache_lire_json(lire(fichier));
        if (!r)
            return 1;
        EtatMediatheque etat;
        etat.cache = std::move(*r);
        const auto dossier = fichier.parent_path() / "sortie-cpp";
        const double ms = chrono_ms([&] { cache_enregistrer(dossier, etat); });
        std::printf("%.1f %ld\n", ms, pic_ko());
        return 0;
    }
    return 2;
}
