// Posters at their sizes, HLS by media id, corrections with their .nfo, AI subtitle tasks.
#include "monde_requetes.hpp"

#include "mediatheque/requetes/affiches.hpp"
#include "mediatheque/requetes/corrections.hpp"
#include "mediatheque/requetes/flux_media.hpp"
#include "mediatheque/requetes/taches.hpp"
#include "mediatheque/mod/reconstruction.hpp"

#include <atomic>


#include <regex>

using namespace zizuze::mediatheque;
using namespace zizuze::mediatheque::essai;
using Json = nlohmann::json;

TEST(Affiches, ClassesDeLargeurEtSuffixes)
{
    const std::pair<std::uint32_t, std::uint32_t> classes[] = {{0, 300},    {300, 300},   {301, 600},  {600, 600},
                                                               {601, 1280}, {1280, 1280}, {5000, 1280}};
    for (auto [l, c] : classes)
        EXPECT_EQ(classe_largeur(l), c) << l;
    const std::pair<const char*, const char*> noms[] = {{"X.a.0a1b2c3d", "X.a"},
                                                        {"X.a.0A1B2C3D", "X.a"},
                                                        {"X.a", "X.a"},
                                                        {"X.0a1b2c3d", "X.0a1b2c3d"},
                                                        {"X.a.0a1b2c3z", "X.a.0a1b2c3z"},
                                                        {"X.a.0a1b2c3", "X.a.0a1b2c3"}};
    for (auto [n, attendu] : noms)
        EXPECT_EQ(nom_image_sans_version(n), attendu) << n;
}

TEST(Affiches, AfficheFaiteUneFoisPuisReprise)
{
    MondeRequetes m;
    auto p = affiche_servir(*m.contexte, "X.a", 1280);
    ASSERT_TRUE(p) << p.error();
    EXPECT_TRUE(std::regex_match(p->filename().string(), std::regex("[0-9a-f]{24}-1280\\.jpg")))
        << p->filename();
    EXPECT_EQ(p->parent_path(), m.donnees.chemin / "mediatheque" / "images");
    // A poster is cut to 2:3 and never wider than 600.
    EXPECT_EQ(dimensions(*p), "600,900");
    const auto apres_premiere = m.lancements();
    EXPECT_GE(apres_premiere, 1u);

    // Again, with a version suffix, and then without tools: the same file, no ffmpeg run.
    auto q = affiche_servir(*m.contexte, "X.a.0a1b2c3d", 1280);
    ASSERT_TRUE(q) << q.error();
    EXPECT_EQ(*q, *p);
    mediatheque_verrouiller(*m.contexte)->outils.reset();
    EXPECT_EQ(affiche_servir(*m.contexte, "X.a", 1000).value_or(""), *p);
    EXPECT_EQ(m.lancements(), apres_premiere);
    // Nothing provisional is left behind.
    for (const auto& e : fs::directory_iterator(p->parent_path()))
        EXPECT_EQ(e.path().string().find(".tmp."), std::string::npos) << e.path();
}

TEST(Affiches, ImageDeLaVideoEtCasSansOutils)
{
    MondeRequetes m;
    auto v = affiche_servir(*m.contexte, ID + ".v", 300);
    ASSERT_TRUE(v) << v.error();
    EXPECT_EQ(dimensions(*v), "300,226"); // kept proportions, even height

    mediatheque_verrouiller(*m.contexte)->outils.reset();
    // Without tools: the library picture itself; a frame cannot be made.
    EXPECT_EQ(affiche_servir(*m.contexte, "X.a", 600).value_or(""),
              fs::canonical(m.bibliotheque.chemin / "Films" / "poster.jpg"));
    auto t = m.contexte;
    {
        auto etat = mediatheque_verrouiller(*t);
        etat->catalogue->tables.images[ID + ".a"] =
            SourceImage{SourceImage::Sorte::image_video, "Videos/Films/Film.mkv", 5.0, true};
    }
    EXPECT_EQ(affiche_servir(*m.contexte, ID + ".a", 300).error(), "ffmpeg absent : pas d'affiche maison");
    EXPECT_EQ(affiche_servir(*m.contexte, "Y.a", 300).error(), "image inconnue");
}

TEST(Affiches, ImageDemandeeApresLaFinPriseDansLaDuree)
{
    // The 13 s film asked at a point past its end: its duration known from the records, or
    // not yet (read from the file then).
    MondeRequetes m;
    struct Cas {
        const char* nom;
        double temps_s;
        bool sondee;
    };
    const Cas cas[] = {{"durée enregistrée", 300.0, true}, {"durée lue dans le fichier", 600.0, false}};
    for (const auto& c : cas) {
        const std::string nom = fmt::format("Z{}.a", c.temps_s);
        {
            auto etat = mediatheque_verrouiller(*m.contexte);
            etat->catalogue->tables.images[nom] =
                SourceImage{SourceImage::Sorte::image_video, "Videos/Films/Film.mkv", c.temps_s, true};
            if (!c.sondee)
                etat->cache.videos["Videos/Films/Film.mkv"].sonde.reset();
        }
        auto p = affiche_servir(*m.contexte, nom, 300);
        ASSERT_TRUE(p) << c.nom << " : " << p.error();
        EXPECT_EQ(dimensions(*p), "300,450") << c.nom;
    }
}

TEST(Affiches, FichiersExterieursSeulementDesDossiersDImages)
{
    MondeRequetes m;
    const auto tmdb = m.donnees.chemin / "mediatheque" / "tmdb";
    fs::create_directories(tmdb);
    fs::copy_file(fixtures().image, tmdb / "f1.jpg");
    const auto ailleurs = m.donnees.chemin / "ailleurs.jpg";
    fs::copy_file(fixtures().image, ailleurs);
    {
        auto etat = mediatheque_verrouiller(*m.contexte);
        auto& images = etat->catalogue->tables.images;
        images["T.f"] = SourceImage{SourceImage::Sorte::fichier_stocke, (tmdb / "f1.jpg").string(), 0, false};
        images["Z.f"] = SourceImage{SourceImage::Sorte::fichier_stocke, ailleurs.string(), 0, false};
        images["E.f"] = SourceImage{SourceImage::Sorte::fichier_stocke,
                                    (tmdb / ".." / ".." / "ailleurs.jpg").string(), 0, false};
        images["L.f"] = SourceImage{SourceImage::Sorte::fichier_voisin, "Videos/../../etc/passwd", 0, false};
    }
    auto t = affiche_servir(*m.contexte, "T.f", 600);
    ASSERT_TRUE(t) << t.error();
    EXPECT_EQ(dimensions(*t), "600,600");
    EXPECT_EQ(affiche_servir(*m.contexte, "Z.f", 600).error(), "image externe illisible ou trop grosse");
    EXPECT_EQ(affiche_servir(*m.contexte, "E.f", 600).error(), "image externe illisible ou trop grosse");
    EXPECT_EQ(affiche_servir(*m.contexte, "L.f", 600).error(), "fichier introuvable");

    // Pictures of entries gone from the catalogue are deleted; the others stay.
    mediatheque_verrouiller(*m.contexte)->catalogue->tables.images.erase("T.f");
    auto x = affiche_servir(*m.contexte, "X.a", 300);
    ASSERT_TRUE(x);
    affiches_nettoyer(*m.contexte);
    EXPECT_FALSE(fs::exists(*t));
    EXPECT_TRUE(fs::exists(*x));
}

TEST(Flux, PlaylistEtMorceauLisible)
{
    MondeRequetes m;
    auto p = media_playlist_hls(*m.contexte, ID);
    ASSERT_TRUE(p) << p.error();
    EXPECT_NE(p->find("#EXT-X-TARGETDURATION:7\n"), std::string::npos) << *p;
    std::size_t segments = 0;
    for (auto i = p->find("#EXTINF:"); i != std::string::npos; i = p->find("#EXTINF:", i + 1))
        ++segments;
    EXPECT_EQ(segments, 3u) << *p;
    for (const char* s : {"0.ts", "1.ts", "2.ts"})
        EXPECT_NE(p->find(s), std::string::npos);
    EXPECT_NE(p->find("#EXTINF:1.000,"), std::string::npos) << *p;

    auto morceau = media_morceau_hls(*m.contexte, ID, 0, 1, OptionsFlux{});
    ASSERT_TRUE(morceau) << morceau.error();
    EXPECT_EQ(dimensions(*morceau), "320,240");

    // Subtitles from a file whose name holds the filter's special characters.
    auto incruste = media_morceau_hls(*m.contexte, ID, 0, 0, OptionsFlux{ID + ".s3", false, false, false});
    ASSERT_TRUE(incruste) << incruste.error();
    EXPECT_EQ(dimensions(*incruste), "320,240");
    // And from the video's own ASS stream.
    auto flux = media_morceau_hls(*m.contexte, ID, 0, 2, OptionsFlux{ID + ".s0", false, false, false});
    ASSERT_TRUE(flux) << flux.error();
    EXPECT_EQ(dimensions(*flux), "320,240");
    zizuze::lecteur::conversions_vider(*m.contexte->conversions);
}

TEST(Flux, RefusDansLOrdre)
{
    MondeRequetes m;
    struct Cas {
        std::string media;
        OptionsFlux options;
        std::string erreur;
    };
    const Cas cas[] = {
        {"inconnu", {}, "média inconnu"},
        {ID, {ID_AUTRE + ".s1", false, false, false}, "sous-titres à incruster inconnus"},
        {ID, {ID + ".s9", false, false, false}, "sous-titres à incruster inconnus"},
        {ID, {ID + ".s7", false, false, false}, "sous-titres d'une autre vidéo"},
        // Audio only: the subtitle key is not even looked up.
        {ID, {ID + ".s9", false, true, false}, ""},
    };
    for (const auto& k : cas) {
        auto r = media_morceau_hls(*m.contexte, k.media, 0, 0, k.options);
        EXPECT_EQ(r ? std::string() : r.error(), k.erreur) << k.erreur;
    }
    zizuze::lecteur::conversions_vider(*m.contexte->conversions);
    {
        auto etat = mediatheque_verrouiller(*m.contexte);
        etat->cache.videos["Videos/Films/Film.mkv"].sonde->duree_s.reset();
    }
    EXPECT_EQ(media_playlist_hls(*m.contexte, ID).error(), "durée inconnue");
    EXPECT_EQ(media_morceau_hls(*m.contexte, ID, 0, 0, {}).error(), "durée inconnue");
    mediatheque_verrouiller(*m.contexte)->cache.videos["Videos/Films/Film.mkv"].sonde.reset();
    EXPECT_EQ(media_playlist_hls(*m.contexte, ID).error(), "durée inconnue");
    EXPECT_EQ(media_morceau_hls(*m.contexte, ID, 0, 0, {}).error(), "vidéo pas encore sondée");
    fs::remove(m.film);
    mediatheque_verrouiller(*m.contexte)->outils.reset();
    EXPECT_EQ(media_playlist_hls(*m.contexte, ID).error(), "ffmpeg absent sur le PC");
    EXPECT_EQ(media_morceau_hls(*m.contexte, ID, 0, 0, {}).error(), "ffmpeg absent sur le PC");
}

TEST(Flux, ClesDeConversionEtTransfertsHdr)
{
    const std::string id = "abc";
    struct Cas {
        OptionsFlux o;
        std::uint32_t audio;
        const char* cle;
    };
    const Cas cas[] = {
        {{}, 0, "abc.0"},
        {{std::nullopt, true, false, false}, 5, "abc.5.aac"},
        {{std::string("abc.s12"), true, true, true}, 1, "abc.1.aac.v0"},
        {{std::string("abc.s12"), false, false, true}, 0, "abc.0.sts12.h10"},
        {{std::string("abc.s12"), false, false, false}, 0, "abc.0.sts12"},
    };
    for (const auto& k : cas)
        EXPECT_EQ(conversion_cle(k.o, id, k.audio), k.cle);
    EXPECT_TRUE(transfert_hdr(std::string("smpte2084")));
    EXPECT_TRUE(transfert_hdr(std::string("arib-std-b67")));
    EXPECT_FALSE(transfert_hdr(std::string("bt709")));
    EXPECT_FALSE(transfert_hdr(std::string("arib-std-b6")));
    EXPECT_FALSE(transfert_hdr(std::nullopt));
}

TEST(Corrections, FilmCorrigeEcritSonNfoSansJamaisEcraserCeluiDeLUtilisateur)
{
    MondeRequetes m;
    const auto nfo = m.film.parent_path() / "Film.nfo";
    auto r = telephone_corriger(m.contexte, Json{{"media", ID}, {"genre", "film"}, {"titre", "  He\nat\x01\x1b\xE2\x80\xAE\tdroit "}, {"annee", 1995},
                                                 {"wikidata", "Q42"}, {"artiste", "x"}},
                                "PC");
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, (Json{{"nfo", true}, {"ok", true}}));
    const auto texte = lire(nfo);
    EXPECT_NE(texte.find("Écrit par ZIZUZE"), std::string::npos);
    // Line feed and tab are spaces; control and direction characters go.
    EXPECT_NE(texte.find("<title>He at droit</title>"), std::string::npos) << texte;
    EXPECT_NE(texte.find("<year>1995</year>"), std::string::npos);
    EXPECT_NE(texte.find("<uniqueid type=\"wikidata\">Q42</uniqueid>"), std::string::npos);
    {
        auto etat = mediatheque_verrouiller(*m.contexte);
        const auto& c = etat->reglage.corrections.at(ID);
        EXPECT_EQ(c.titre, "He at droit");
        EXPECT_EQ(c.annee, 1995);
        EXPECT_FALSE(c.artiste); // only for shows
    }
    // Our own file is replaced by the next correction...
    m.catalogue_poser();
    r = telephone_corriger(m.contexte, Json{{"media", ID}, {"genre", "film"}, {"titre", "Heat 2"}}, "PC");
    ASSERT_TRUE(r);
    EXPECT_EQ((*r)["nfo"], true);
    // ...a user's own never is; the correction is stored all the same.
    std::ofstream(nfo) << "<movie><title>Mon film</title></movie>\n";
    m.catalogue_poser();
    r = telephone_corriger(m.contexte, Json{{"media", ID}, {"genre", "film"}, {"titre", "Autre"}, {"annee", 1879}},
                           "PC");
    ASSERT_TRUE(r);
    EXPECT_EQ((*r)["nfo"], false);
    EXPECT_EQ(lire(nfo), "<movie><title>Mon film</title></movie>\n");
    auto etat = mediatheque_verrouiller(*m.contexte);
    EXPECT_EQ(etat->reglage.corrections.at(ID).titre, "Autre");
    EXPECT_FALSE(etat->reglage.corrections.at(ID).annee);
    // The settings on disk hold it.
    EXPECT_NE(lire(m.donnees.chemin / FICHIER_REGLAGE).find("Autre"), std::string::npos);
}

TEST(Corrections, AutoRendLeNfoALIdentification)
{
    // A film corrected then set back to "auto", one by one or in a batch: our .nfo says what
    // identification found, or goes when it found nothing; the user's own is left alone.
    struct Cas {
        const char* nom;
        bool identifie;
        bool lot;
        std::optional<std::string> nfo_utilisateur;
        std::optional<std::string> titre_attendu; // in the .nfo afterwards; none: no file
    };
    const Cas cas[] = {
        {"identifie", true, false, {}, "<title>Heat</title>"},
        {"identifie, en lot", true, true, {}, "<title>Heat</title>"},
        {"rien d'identifie", false, false, {}, {}},
        {"nfo de l'utilisateur", true, false, "<movie><title>Mon film</title></movie>\n", "<title>Mon film</title>"},
    };
    for (const auto& c : cas) {
        MondeRequetes m;
        const auto nfo = m.film.parent_path() / "Film.nfo";
        if (c.nfo_utilisateur)
            std::ofstream(nfo) << *c.nfo_utilisateur;
        if (c.identifie) {
            auto etat = mediatheque_verrouiller(*m.contexte);
            Identification id;
            id.verdict = "sur";
            id.infos = InfosEnregistrees{};
            id.infos->wikidata = "Q1";
            id.infos->titre = "Heat";
            id.infos->annee = 1995;
            etat->cache.videos["Videos/Films/Film.mkv"].identification = id;
        }
        ASSERT_TRUE(telephone_corriger(
            m.contexte, Json{{"media", ID}, {"genre", "film"}, {"titre", "Autre titre"}, {"annee", 2001}}, "PC"))
            << c.nom;
        m.catalogue_poser();
        const Json corps = c.lot ? Json{{"medias", Json::array({ID})}, {"genre", "auto"}}
                                 : Json{{"media", ID}, {"genre", "auto"}};
        ASSERT_TRUE(telephone_corriger(m.contexte, corps, "PC")) << c.nom;
        EXPECT_FALSE(mediatheque_verrouiller(*m.contexte)->reglage.corrections.contains(ID)) << c.nom;
        const auto texte = lire(nfo);
        if (!c.titre_attendu) {
            EXPECT_FALSE(fs::exists(nfo)) << c.nom << "\n" << texte;
            continue;
        }
        EXPECT_NE(texte.find(*c.titre_attendu), std::string::npos) << c.nom << "\n" << texte;
        EXPECT_EQ(texte.find("Autre titre"), std::string::npos) << c.nom;
        EXPECT_EQ(texte.find("2001"), std::string::npos) << c.nom;
        if (!c.nfo_utilisateur) {
            EXPECT_NE(texte.find("<year>1995</year>"), std::string::npos) << c.nom << "\n" << texte;
        }
    }
}

TEST(Corrections, ReponduePendantLaReconstructionDUneGrandeBibliotheque)
{
    // 20,000 videos besides the fixture's film: a rebuild lasts long enough for a phone's
    // correction to come in while it runs.
    MondeRequetes m;
    {
        auto etat = mediatheque_verrouiller(*m.contexte);
        DossierParcouru films{"Videos/Films", "Films", "Videos", {{"Film.mkv", 1000, 1600000000000ULL}}, {}, false};
        etat->parcours.push_back(films);
        for (std::size_t i = 0; i < 20000; i += 50) {
            DossierParcouru d;
            d.relatif = fmt::format("Films/Lot {}", i / 50);
            d.chemin = "Videos/" + d.relatif;
            d.dossier = "Videos";
            for (std::size_t j = i; j < i + 50; ++j) {
                const auto nom = fmt::format("Titre numero {} ({}).mkv", j, 1950 + j % 70);
                d.videos.push_back({nom, 1000000 + j, 1600000000000ULL + j});
                Entree e;
                e.media = fmt::format("{:032x}", j + 1);
                e.sonde = SondeEnregistree{};
                e.sonde->duree_s = 5400.0;
                etat->cache.videos[d.chemin + "/" + nom] = std::move(e);
            }
            etat->parcours.push_back(std::move(d));
        }
    }
    std::atomic<bool> fini{false};
    std::thread reconstruction([&] {
        catalogue_reconstruire(*m.contexte, "PC");
        fini.store(true);
    });
    // The rebuild has begun once it holds its own mutex.
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!fini.load() && std::chrono::steady_clock::now() < limite) {
        if (!m.contexte->reconstruction.try_lock())
            break;
        m.contexte->reconstruction.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    auto r = telephone_corriger(m.contexte, Json{{"media", ID}, {"genre", "film"}, {"titre", "Heat"}}, "PC");
    const bool pendant = !fini.load();
    reconstruction.join();
    ASSERT_TRUE(r) << r.error().texte;
    EXPECT_TRUE(pendant) << "la correction a attendu la fin de la reconstruction";
    EXPECT_EQ(mediatheque_verrouiller(*m.contexte)->reglage.corrections.at(ID).titre, "Heat");
    // The catalogue catches up with the stored correction.
    catalogue_reconstructions_attendre(*m.contexte);
    const auto instantane = catalogue_poignee(*m.contexte);
    const auto document = Json::parse(*instantane);
    bool vu = false;
    for (const auto& f : document["films"])
        vu = vu || (f.value("id", std::string()) == ID && f.value("titre", std::string()) == "Heat");
    EXPECT_TRUE(vu);
    EXPECT_EQ(document["films"].size(), 20001u);
}

TEST(Corrections, RefusEtLots)
{
    MondeRequetes m;
    struct Cas {
        Json corps;
        std::uint16_t statut;
        const char* texte;
    };
    const Cas cas[] = {
        {Json{{"media", ID}, {"genre", "Film"}}, 400, "genre invalide"},
        {Json{{"media", "abc"}, {"genre", "film"}}, 400, "média invalide"},
        {Json{{"media", ID_AUTRE}, {"genre", "film"}}, 404, "média inconnu"},
        {Json{{"medias", Json::array()}, {"genre", "serie"}}, 400, "médias : 1 à 1000"},
        {Json{{"medias", Json::array({ID, "x"})}, {"genre", "serie"}}, 400, "média invalide"},
        {Json{{"medias", Json::array({ID, ID_AUTRE})}, {"genre", "serie"}}, 404, "média inconnu"},
        {Json{{"medias", Json::array({ID})}, {"genre", "x"}, {"media", ID}}, 400, "genre invalide"},
    };
    for (const auto& k : cas) {
        auto r = telephone_corriger(m.contexte, k.corps, "PC");
        ASSERT_FALSE(r) << k.corps;
        EXPECT_EQ(r.error(), (RefusTelephone{k.statut, k.texte})) << k.corps;
    }
    EXPECT_TRUE(mediatheque_verrouiller(*m.contexte)->reglage.corrections.empty());

    // "auto" without a correction: fine, nothing stored.
    auto r = telephone_corriger(m.contexte, Json{{"media", ID}, {"genre", "auto"}}, "PC");
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, (Json{{"nfo", false}, {"ok", true}}));
    // A batch nature drops the title of an earlier correction (the rebuild of the bare test
    // catalogue empties it, so it is put back before each request).
    m.catalogue_poser();
    ASSERT_TRUE(telephone_corriger(m.contexte, Json{{"media", ID}, {"genre", "spectacle"}, {"titre", "T"},
                                                     {"artiste", " G\na\x7f\u009b" "d "}},
                                   "PC"));
    // The line feed is a space, the other controls go.
    EXPECT_EQ(mediatheque_verrouiller(*m.contexte)->reglage.corrections.at(ID).artiste, "G ad");
    m.catalogue_poser();
    ASSERT_TRUE(telephone_corriger(m.contexte, Json{{"medias", Json::array({ID})}, {"genre", "serie"}}, "PC"));
    auto etat = mediatheque_verrouiller(*m.contexte);
    EXPECT_EQ(etat->reglage.corrections.at(ID), (Correction{"serie", {}, {}, {}, {}}));
}

TEST(Taches, DemandesVerifieesDedoubleesEtBornees)
{
    MondeRequetes m;
    std::vector<std::string> evenements;
    *m.contexte->rappel.verrouiller() = RappelPages([&](const std::string& e) { evenements.push_back(e); });
    auto corps = [](Json extra) {
        Json c{{"accord", ACCORD_SOUS_TITRES_IA}, {"media", ID}};
        for (auto& [k, v] : extra.items())
            c[k] = v;
        return c;
    };
    struct Cas {
        Json corps;
        std::uint16_t statut;
        const char* texte;
    };
    const Cas cas[] = {
        {Json{{"media", "x"}, {"mode", 3}}, 428, "accord pour les sous-titres IA absent"},
        {corps({{"accord", 2}}), 428, "accord pour les sous-titres IA absent"},
        {corps({{"media", "x"}}), 400, "média attendu"},
        {corps({{"mode", "autre"}}), 400, "mode invalide"},
        {corps({{"media", ID_AUTRE}}), 404, "média inconnu"},
        {corps({{"media", "0123456789ABCDEF0123456789ABCDEF"}}), 404, "média inconnu"},
        {corps({{"mode", "recaler"}, {"piste", "zz"}}), 400, "sous-titre à recaler inconnu"},
        {corps({{"audio", 1}}), 400, "piste audio inconnue"},
    };
    for (const auto& k : cas) {
        auto r = telephone_demander_tache(*m.contexte, k.corps);
        ASSERT_FALSE(r) << k.corps;
        EXPECT_EQ(r.error(), (RefusTelephone{k.statut, k.texte})) << k.corps;
    }
    EXPECT_TRUE(evenements.empty());

    // "audio" that is not a whole non-negative number counts as 0; "langue" FR is dropped.
    auto a = telephone_demander_tache(*m.contexte, corps({{"audio", "2"}, {"langue", "FR"}, {"mode", nullptr}}));
    ASSERT_TRUE(a);
    auto b = telephone_demander_tache(*m.contexte, corps({{"audio", -1}, {"piste", "p"}}));
    ASSERT_TRUE(b);
    EXPECT_EQ((*a)["tache"], (*b)["tache"]);
    EXPECT_EQ(evenements, std::vector<std::string>{"mediatheque-taches"});
    auto liste = taches_json(*m.contexte);
    ASSERT_EQ(liste["taches"].size(), 1u);
    EXPECT_EQ(liste["taches"][0]["total"], 1);
    EXPECT_EQ(liste["taches"][0]["mode"], "generer");
    EXPECT_EQ(liste["taches"][0]["langue"], nullptr);

    // 50 waiting: a new request is refused, an identical one still gets its task.
    {
        auto etat = mediatheque_verrouiller(*m.contexte);
        for (int i = 0; i < 49; ++i) {
            TachePiste t = etat->taches.front();
            t.id = "t" + std::to_string(i);
            t.langue = "x" + std::to_string(i);
            etat->taches.push_back(t);
        }
        etat->cache.videos["Videos/Films/Film.mkv"].sonde->duree_s = 1e300;
    }
    EXPECT_EQ(telephone_demander_tache(*m.contexte, corps({{"langue", "de"}})).error().statut, 429);
    EXPECT_EQ((*telephone_demander_tache(*m.contexte, corps({})))["tache"], (*a)["tache"]);
    // One running among them makes room; a huge duration saturates the chunk count.
    mediatheque_verrouiller(*m.contexte)->taches[3].etat = "encours";
    auto c = telephone_demander_tache(*m.contexte, corps({{"langue", "de"}}));
    ASSERT_TRUE(c);
    EXPECT_EQ(mediatheque_verrouiller(*m.contexte)->taches.back().total, UINT64_MAX);

    {
        auto etat = mediatheque_verrouiller(*m.contexte);
        etat->taches.clear();
        etat->cache.videos["Videos/Films/Film.mkv"].sonde->duree_s = 0;
    }
    EXPECT_EQ(telephone_demander_tache(*m.contexte, corps({{"langue", "it"}})).error(),
              (RefusTelephone{409, "durée de la vidéo inconnue"}));
    mediatheque_verrouiller(*m.contexte)->outils.reset();
    EXPECT_EQ(telephone_demander_tache(*m.contexte, corps({})).error(),
              (RefusTelephone{503, "ffmpeg absent sur le PC"}));
}
