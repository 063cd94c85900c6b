// Audio file checks, covers, gain tags, tag numbers, ID3v2 and MP4 chapter parsers, lyrics
// files, AIFF to WAV and the WAV cache cap, on small files made here.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include "conversion/aiff_wav.hpp"
#include "musique/fichiers/cache_wav.hpp"
#include "musique/fichiers/chapitres.hpp"
#include "musique/fichiers/etiquettes_gain.hpp"
#include "musique/fichiers/lecture_fichier.hpp"
#include "musique/fichiers/paroles.hpp"
#include "musique/fichiers/pochettes.hpp"
#include "musique/fichiers/verification.hpp"
#include "musique/magasin/empreinte.hpp"
#include "support/environnement.hpp"

using namespace zizuze;
using namespace zizuze::musique;
namespace fs = std::filesystem;

namespace {

std::vector<std::uint8_t> octets(std::string_view t)
{
    return {t.begin(), t.end()};
}

void be32(std::vector<std::uint8_t>& o, std::uint32_t v)
{
    for (int i = 3; i >= 0; --i)
        o.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

void ajouter(std::vector<std::uint8_t>& o, std::string_view t)
{
    o.insert(o.end(), t.begin(), t.end());
}

// One ID3v2.3 frame.
std::vector<std::uint8_t> trame(std::string_view id, const std::vector<std::uint8_t>& donnees)
{
    std::vector<std::uint8_t> o;
    ajouter(o, id);
    be32(o, static_cast<std::uint32_t>(donnees.size()));
    o.push_back(0);
    o.push_back(0);
    o.insert(o.end(), donnees.begin(), donnees.end());
    return o;
}

std::vector<std::uint8_t> chap(std::string_view element, std::uint32_t debut, const std::vector<std::uint8_t>& sous)
{
    std::vector<std::uint8_t> d;
    ajouter(d, element);
    d.push_back(0);
    be32(d, debut);
    be32(d, debut + 1000);
    be32(d, 0xffffffff);
    be32(d, 0xffffffff);
    d.insert(d.end(), sous.begin(), sous.end());
    return trame("CHAP", d);
}

} // namespace

TEST(MusiqueFichiers, AcceptationEtTypes)
{
    test::DossierTemporaire d;
    struct Cas {
        std::string nom;
        std::string contenu;
        std::string attendu; // extension, or the error text
    } cas[] = {
        {"vide.mp3", "", "taille refusée : 0 octets"},
        {"x.mp3", "ID3", "mp3"},
        {"y.mp3", "abc", "le contenu n'est pas de la musique (mp3)"},
        {"Song.MP3", std::string("\xff\xfb\x90\x00", 4), "mp3"},
        {"w.flac", std::string("RIFF\0\0\0\0WAVEfmt ", 16), "flac"},
        {"t.flac", "du texte, pas de la musique", "le contenu n'est pas de la musique (flac)"},
        {"m.m4a", std::string("\0\0\0\x20" "ftypM4A ", 12), "m4a"},
        {"a.aiff", std::string("FORM\0\0\0\0AIFF", 12), "aiff"},
        {"song.mp4", "ID3", "format non pris en charge"},
        {"song", "ID3", "format non pris en charge"},
    };
    for (const auto& c : cas) {
        test::ecrire_fichier(d / c.nom, c.contenu);
        auto r = accepter_fichier_musique(d / c.nom);
        EXPECT_EQ(r ? r->extension : r.error(), c.attendu) << c.nom;
    }
    fs::create_directory(d / "album.mp3");
    auto r = accepter_fichier_musique(d / "album.mp3");
    EXPECT_TRUE(!r && r.error().starts_with("taille refusée : ")) << (r ? "" : r.error());
    EXPECT_EQ(type_mime_audio("mp3"), "audio/mpeg");
    EXPECT_EQ(type_mime_audio("opus"), "audio/ogg; codecs=opus");
    EXPECT_EQ(type_mime_audio("aif"), "audio/aiff");
    EXPECT_EQ(type_mime_audio("MP3"), "application/octet-stream");

    // Studio header: 4 channels, 44100 Hz, 16 bits only.
    auto entete = [](std::uint16_t canaux, std::uint32_t hz, std::uint16_t bits) {
        std::vector<std::uint8_t> h = octets(std::string("RIFF\0\0\0\0WAVEfmt \x10\0\0\0", 20));
        auto le = [&](std::uint64_t v, int n) {
            for (int i = 0; i < n; ++i)
                h.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        };
        le(1, 2), le(canaux, 2), le(hz, 4), le(hz * canaux * bits / 8, 4), le(canaux * bits / 8, 2), le(bits, 2);
        ajouter(h, std::string("data\0\0\0\0", 8));
        return h;
    };
    EXPECT_TRUE(wav_studio_valide(entete(4, 44100, 16)));
    EXPECT_FALSE(wav_studio_valide(entete(2, 44100, 16)));
    EXPECT_FALSE(wav_studio_valide(entete(4, 48000, 16)));
    EXPECT_FALSE(wav_studio_valide(entete(4, 44100, 24)));

    std::string_view liste = "MP3, aac ,,toolongcode,x-y,Opus";
    std::vector<std::string> codes;
    while (auto c = code_de_liste(liste))
        codes.push_back(*c);
    EXPECT_EQ(codes, (std::vector<std::string>{"mp3", "aac", "opus"}));
}

TEST(MusiqueFichiers, Pochettes)
{
    EXPECT_EQ(sorte_image(octets("GIF89a")), "gif");
    EXPECT_FALSE(sorte_image(octets("GIF")));
    EXPECT_FALSE(sorte_image(octets(std::string("RIFF\0\0\0\0WEB", 11))));
    EXPECT_EQ(sorte_image(octets(std::string("RIFF\0\0\0\0WEBP", 12))), "webp");
    EXPECT_EQ(sorte_image(octets("\x89PNG")), "png");
    EXPECT_EQ(sorte_image(octets("\xff\xd8\xff")), "jpg");

    test::DossierTemporaire d;
    fs::path p = d / "pochettes";
    std::vector<std::uint8_t> image(POCHETTE_MAX, 7);
    image[0] = 0xFF, image[1] = 0xD8, image[2] = 0xFF;
    auto id = ranger_pochette(p, image);
    ASSERT_TRUE(id);
    EXPECT_EQ(*id, empreinte_fnv_hex(coquille::VueOctets(image)));
    EXPECT_EQ(id->size(), 16u);
    auto date = fs::last_write_time(p / (*id + ".jpg"));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(ranger_pochette(p, image), id);
    EXPECT_EQ(fs::last_write_time(p / (*id + ".jpg")), date); // written once
    image.push_back(0);
    EXPECT_FALSE(ranger_pochette(p, image));
    EXPECT_FALSE(ranger_pochette(p, {}));

    const std::string h = "0123456789ABCDEF";
    test::ecrire_fichier(p / (h + ".webp"), "w");
    test::ecrire_fichier(p / (h + ".png"), "p");
    auto f = fichier_pochette(p, h);
    EXPECT_EQ(f->type_mime, "image/png");
    EXPECT_FALSE(fichier_pochette(p, "0123456789ABCDEg"));
    EXPECT_FALSE(fichier_pochette(p, "../../etc/passwd"));

    test::ecrire_fichier(p / "readme.txt", "garde");
    IndexMusique index;
    index.titres.emplace_back();
    index.titres[0].pochette = *id;
    retirer_pochettes_inutiles(p, index);
    EXPECT_TRUE(fs::exists(p / (*id + ".jpg")));
    EXPECT_FALSE(fs::exists(p / (h + ".png")));
    EXPECT_TRUE(fs::exists(p / "readme.txt"));

    // An index that writes an id in capitals (a hand-edited file) still keeps its picture;
    // a picture no id names still goes.
    const std::string bas = "00112233aabbccdd";
    test::ecrire_fichier(p / (bas + ".png"), "p");
    test::ecrire_fichier(p / "00112233AABBCCDE.png", "p");
    index.ouverts.emplace_back();
    index.ouverts[0].pochette = "00112233AABBCCDD";
    retirer_pochettes_inutiles(p, index);
    EXPECT_TRUE(fs::exists(p / (bas + ".png")));
    EXPECT_FALSE(fs::exists(p / "00112233AABBCCDE.png"));
    EXPECT_TRUE(fs::exists(p / (*id + ".jpg")));

    fs::path album = d / "album";
    fs::create_directories(album);
    for (auto nom : {"Cover.JPG", "front.png", "back.jpg", "folder.gif"})
        test::ecrire_fichier(album / nom, "x");
    fs::directory_iterator it(album);
    std::vector<std::pair<int, std::string>> vus;
    while (auto c = pochettes_du_dossier(it))
        vus.emplace_back(c->first, c->second.filename().string());
    std::sort(vus.begin(), vus.end());
    EXPECT_EQ(vus, (std::vector<std::pair<int, std::string>>{{0, "Cover.JPG"}, {2, "front.png"}}));
}

TEST(MusiqueFichiers, EtiquettesDeGainEtNombres)
{
    struct Cas {
        std::optional<std::string> texte;
        std::optional<float> attendu;
    };
    for (const auto& c : std::vector<Cas>{{" -1280 ", 0.0f}, {"+256", 6.0f}, {"-2560", -5.0f}, {"32768", {}},
                                          {"40000", {}}, {"12.5", {}}, {"", {}}, {"-", {}}, {{}, {}}})
        EXPECT_EQ(musique_etiquette_nombre(c.texte), c.attendu) << c.texte.value_or("(rien)");
    for (const auto& c : std::vector<Cas>{{"-6,54 dB", -6.54f}, {"-6.54 dB", -6.54f}, {"+2,5 dB", 2.5f},
                                          {"0.988", 0.988f}, {"65 dB", {}}, {"-70 dB", {}}, {"inf", {}},
                                          {"dB", {}}, {{}, {}}})
        EXPECT_EQ(musique_etiquette_texte(c.texte), c.attendu) << c.texte.value_or("(rien)");
    for (const auto& c : std::vector<Cas>{{"0,988", 0.988f}, {"0", {}}, {"11", {}}, {"10", 10.0f}})
        EXPECT_EQ(musique_etiquette_crete(c.texte), c.attendu) << *c.texte;

    struct Annee {
        std::optional<std::string> annee, date;
        std::uint32_t attendu;
    };
    for (const auto& c : std::vector<Annee>{{{}, "1999-05-01", 1999}, {{}, " 2004", 2004}, {{}, "99", 0},
                                            {{}, "0999", 0}, {{}, "3001", 0}, {"abcd", "+1987-06", 0},
                                            {"2010", "1999", 2010}, {{}, "+2000", 0}, {{}, {}, 0}})
        EXPECT_EQ(annee_etiquette(c.annee, c.date), c.attendu) << c.annee.value_or("-") << "/" << c.date.value_or("-");
    EXPECT_EQ(nombre_etiquette("3/12"), 0u);
    EXPECT_EQ(nombre_etiquette("+7"), 7u);
    EXPECT_EQ(nombre_etiquette("4294967295"), 4294967295u);
    EXPECT_EQ(nombre_etiquette("4294967296"), 0u);
    EXPECT_EQ(nombre_etiquette(" 7"), 0u);
}

TEST(MusiqueFichiers, ChapitresId3v2)
{
    // TIT2 in UTF-16 with its mark, in Latin-1, then a frame with no element end.
    std::vector<std::uint8_t> zone;
    auto t1 = trame("TIT2", {1, 0xFF, 0xFE, 'A', 0, 'B', 0});
    auto t2 = trame("TIT2", {0, 'D', 0xE9, 'b'});
    auto c1 = chap("ch1", 60000, t1);
    auto c2 = chap("ch0", 0, t2);
    auto c3 = chap("ch2", 120000, {});
    for (auto* c : {&c1, &c2, &c3})
        zone.insert(zone.end(), c->begin(), c->end());
    auto sans_fin = trame("CHAP", octets("pas de zero ici, seize octets et plus"));
    zone.insert(zone.end(), sans_fin.begin(), sans_fin.end());
    zone.insert(zone.end(), 20, 0); // padding
    auto chapitres = id3v2_chapitres(id3v2_trames(zone, 3), 3);
    ASSERT_EQ(chapitres.size(), 3u);
    EXPECT_EQ(chapitres[0].titre, "AB");
    EXPECT_EQ(chapitres[0].debutMs, 60000u);
    EXPECT_EQ(chapitres[1].titre, "D\xc3\xa9" "b");
    EXPECT_EQ(chapitres[2].titre, "");

    // A size running past the area ends the list.
    std::vector<std::uint8_t> abime = trame("TIT2", {3, 'x'});
    abime[7] = 200;
    EXPECT_TRUE(id3v2_trames(abime, 3).empty());

    // A file: the tag header's version decides.
    test::DossierTemporaire d;
    auto fichier = [&](std::uint8_t version) {
        std::vector<std::uint8_t> f = {'I', 'D', '3', version, 0, 0};
        std::uint32_t n = static_cast<std::uint32_t>(zone.size());
        for (int i = 3; i >= 0; --i)
            f.push_back(static_cast<std::uint8_t>((n >> (7 * i)) & 0x7f));
        f.insert(f.end(), zone.begin(), zone.end());
        fs::path p = d / ("v" + std::to_string(version) + ".mp3");
        test::ecrire_fichier(p, std::string(f.begin(), f.end()));
        return p;
    };
    EXPECT_EQ(chapitres_id3v2_fichier(fichier(3)).size(), 3u);
    EXPECT_TRUE(chapitres_id3v2_fichier(fichier(2)).empty());
}

TEST(MusiqueFichiers, ChapitresNero)
{
    // Five entries announced, three complete.
    std::vector<std::uint8_t> chpl;
    ajouter(chpl, std::string("\0\0\0\0chpl\1\0\0\0\0\0\0\0", 16));
    chpl.push_back(5);
    auto entree = [&](std::uint64_t debut, std::string_view titre) {
        be32(chpl, static_cast<std::uint32_t>(debut >> 32));
        be32(chpl, static_cast<std::uint32_t>(debut));
        chpl.push_back(static_cast<std::uint8_t>(titre.size()));
        ajouter(chpl, titre);
    };
    entree(0, " Intro ");
    entree(300000000, "Deux");
    entree(600000000, "Trois");
    chpl.push_back(0);
    chpl.push_back(0);
    std::uint32_t n = static_cast<std::uint32_t>(chpl.size());
    for (int i = 0; i < 4; ++i)
        chpl[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(n >> (8 * (3 - i)));
    std::vector<std::uint8_t> moov;
    be32(moov, 8 + n);
    ajouter(moov, "moov");
    moov.insert(moov.end(), chpl.begin(), chpl.end());
    auto c = mp4_chapitres_chpl(moov);
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c[0].titre, "Intro");
    EXPECT_EQ(c[1].debutMs, 30000u);
    EXPECT_EQ(c[2].titre, "Trois");

    // moov found after another box, and a box that claims too much.
    test::DossierTemporaire d;
    std::vector<std::uint8_t> f;
    be32(f, 16);
    ajouter(f, std::string("ftypM4B \0\0\0\0", 12));
    f.insert(f.end(), moov.begin(), moov.end());
    test::ecrire_fichier(d / "a.m4b", std::string(f.begin(), f.end()));
    auto lu = mp4_lire_moov(d / "a.m4b");
    ASSERT_TRUE(lu);
    EXPECT_EQ(*lu, moov);
    f[3] = 0xff;
    f[2] = 0xff;
    test::ecrire_fichier(d / "b.m4b", std::string(f.begin(), f.end()));
    EXPECT_FALSE(mp4_lire_moov(d / "b.m4b"));
}

TEST(MusiqueFichiers, FichiersDeParoles)
{
    test::DossierTemporaire d;
    test::ecrire_fichier(d / "Chanson.mp3", "pas de la musique");
    EXPECT_FALSE(musique_paroles_fichier(d / "Chanson.mp3"));
    test::ecrire_fichier(d / "Chanson.LRC", "[00:01]majuscules");
    EXPECT_EQ(musique_paroles_fichier(d / "Chanson.mp3")->texte, "[00:01]majuscules");
    test::ecrire_fichier(d / "Chanson.lrc", "[00:01]caf\xe9");
    auto p = musique_paroles_fichier(d / "Chanson.mp3");
    EXPECT_EQ(p->source, "lrc");
    EXPECT_EQ(p->texte, "[00:01]caf\xc3\xa9");
    test::ecrire_fichier(d / "Chanson.lrc", std::string(600000, 'a'));
    EXPECT_EQ(musique_paroles_fichier(d / "Chanson.mp3")->texte, "[00:01]majuscules");
    test::ecrire_fichier(d / "Chanson.lrc", std::string("\xff\xfe[\0a\0", 6));
    test::ecrire_fichier(d / "Chanson.LRC", std::string("\xff\xfe[\0a\0", 6));
    EXPECT_FALSE(musique_paroles_fichier(d / "Chanson.mp3"));
}

TEST(MusiqueFichiers, AiffVersWavEtCache)
{
    // 8-bit AIFF: signed samples become WAV's unsigned ones (the shared converter, plain header).
    std::vector<std::uint8_t> a;
    ajouter(a, "FORM");
    be32(a, 0);
    ajouter(a, "AIFFCOMM");
    be32(a, 18);
    a.insert(a.end(), {0, 1, 0, 0, 0, 4, 0, 8, 0x40, 0x0B, 0xFA, 0, 0, 0, 0, 0, 0, 0}); // 8000 Hz
    ajouter(a, "SSND");
    be32(a, 12);
    be32(a, 0);
    be32(a, 0);
    a.insert(a.end(), {0x00, 0x7F, 0x80, 0xFF});
    auto w = conversion::aiff_octets_en_wav(a);
    ASSERT_TRUE(w) << w.error();
    ASSERT_EQ(w->octets.size(), 48u);
    EXPECT_EQ(std::string(w->octets.begin() + 40, w->octets.begin() + 44), std::string("\4\0\0\0", 4));
    EXPECT_EQ(std::vector<std::uint8_t>(w->octets.begin() + 44, w->octets.end()),
              (std::vector<std::uint8_t>{0x80, 0xFF, 0x00, 0x7F}));
    EXPECT_EQ(w->octets[28], 0x40); // byte rate 8000
    EXPECT_EQ(w->octets[29], 0x1F);
    // An SSND offset past its chunk, a compressed AIFF-C.
    auto abime = a;
    abime[abime.size() - 9] = 0xff;
    EXPECT_FALSE(conversion::aiff_octets_en_wav(abime));
    EXPECT_FALSE(conversion::aiff_octets_en_wav(octets("FORM\0\0\0\0AIFC")));

    test::DossierTemporaire d;
    EXPECT_EQ(conversion::aiff_en_wav(d / "x.wav", "wav").error(), "aucune conversion pour le format wav");
    for (int i = 0; i < 4; ++i) {
        test::ecrire_fichier(d / ("c" + std::to_string(i) + ".wav"), std::string(100, 'x'));
        fs::last_write_time(d / ("c" + std::to_string(i) + ".wav"),
                            fs::file_time_type::clock::now() - std::chrono::hours(10 - i));
    }
    test::ecrire_fichier(d / "autre.txt", std::string(1000, 'x'));
    alleger_cache_wav(d.chemin(), 250);
    EXPECT_FALSE(fs::exists(d / "c0.wav"));
    EXPECT_FALSE(fs::exists(d / "c1.wav"));
    EXPECT_TRUE(fs::exists(d / "c2.wav"));
    EXPECT_TRUE(fs::exists(d / "c3.wav"));
    EXPECT_TRUE(fs::exists(d / "autre.txt"));
}

TEST(MusiqueFichiers, CacheWavNeSuitPasLesLiens)
{
    // A link in the cache to a big file elsewhere: neither counted nor removed, and the file
    // it names stays; only the cache's own old files go, and only past the cap.
    test::DossierTemporaire d;
    fs::path cache = d / "separations", dehors = d / "musique";
    fs::create_directories(cache);
    fs::create_directories(dehors);
    auto vieux = fs::file_time_type::clock::now() - std::chrono::hours(20);
    test::ecrire_fichier(dehors / "gros.wav", std::string(1000, 'x'));
    fs::last_write_time(dehors / "gros.wav", vieux);
    fs::create_symlink(dehors / "gros.wav", cache / "lien.wav");
    fs::create_directory_symlink(dehors, cache / "dossier.wav");
    for (int i = 0; i < 3; ++i) {
        test::ecrire_fichier(cache / ("c" + std::to_string(i) + ".wav"), std::string(100, 'x'));
        fs::last_write_time(cache / ("c" + std::to_string(i) + ".wav"),
                            fs::file_time_type::clock::now() - std::chrono::hours(10 - i));
    }

    struct Cas {
        std::uint64_t plafond;
        std::vector<std::string> restent;
    };
    for (const auto& c : {Cas{300, {"c0.wav", "c1.wav", "c2.wav"}}, Cas{250, {"c1.wav", "c2.wav"}}}) {
        SCOPED_TRACE(c.plafond);
        alleger_cache_wav(cache, c.plafond);
        std::vector<std::string> fichiers;
        for (const auto& e : fs::directory_iterator(cache))
            if (!e.is_symlink())
                fichiers.push_back(e.path().filename().string());
        std::sort(fichiers.begin(), fichiers.end());
        EXPECT_EQ(fichiers, c.restent);
        EXPECT_TRUE(fs::is_symlink(cache / "lien.wav"));
        EXPECT_TRUE(fs::is_symlink(cache / "dossier.wav"));
        EXPECT_EQ(fs::file_size(dehors / "gros.wav"), 1000u);
    }
}
