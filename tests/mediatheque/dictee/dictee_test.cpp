// Dictation: the recording's checks, the request the local speech-to-text service receives
// (a fake one on loopback) and its chunked answer, then the page bridge when the service is
// absent, and both failures joined.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <thread>

#include "mediatheque/dictee/dictee.hpp"
#include "mediatheque/dictee/pont.hpp"
#include "mediatheque/dictee/wav.hpp"
#include "support/environnement.hpp"

using namespace zizuze;
using namespace zizuze::mediatheque::dictee;
using namespace std::chrono_literals;

namespace {

void poser32(std::vector<std::uint8_t>& v, std::uint32_t x)
{
    for (int i = 0; i < 4; ++i)
        v.push_back(static_cast<std::uint8_t>(x >> (8 * i)));
}
void poser16(std::vector<std::uint8_t>& v, std::uint16_t x)
{
    v.push_back(static_cast<std::uint8_t>(x));
    v.push_back(static_cast<std::uint8_t>(x >> 8));
}
void morceau(std::vector<std::uint8_t>& v, const char* id, std::uint32_t taille, std::size_t reels)
{
    v.insert(v.end(), id, id + 4);
    poser32(v, taille);
    v.insert(v.end(), reels, 0);
    if (reels & 1)
        v.push_back(0);
}
void format(std::vector<std::uint8_t>& v, std::uint16_t canaux = 1, std::uint32_t frequence = 16000)
{
    v.insert(v.end(), {'f', 'm', 't', ' '});
    poser32(v, 16);
    poser16(v, 1);
    poser16(v, canaux);
    poser32(v, frequence);
    poser32(v, frequence * 2 * canaux);
    poser16(v, static_cast<std::uint16_t>(2 * canaux));
    poser16(v, 16);
}
std::vector<std::uint8_t> riff(const std::function<void(std::vector<std::uint8_t>&)>& morceaux)
{
    std::vector<std::uint8_t> v = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    morceaux(v);
    const auto t = static_cast<std::uint32_t>(v.size() - 8);
    std::memcpy(v.data() + 4, &t, 4);
    return v;
}

std::optional<RefusWav> verifier(const std::vector<std::uint8_t>& v)
{
    return dictee_verifier_wav(v);
}

// A one-shot HTTP server on 127.0.0.1: keeps the request, sends the given answer, closes.
struct ServiceFactice {
    int ecoute = -1;
    std::uint16_t port = 0;
    std::string requete;
    std::thread fil;

    explicit ServiceFactice(std::string reponse)
    {
        ecoute = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        EXPECT_EQ(::bind(ecoute, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        socklen_t l = sizeof a;
        ::getsockname(ecoute, reinterpret_cast<sockaddr*>(&a), &l);
        port = ntohs(a.sin_port);
        ::listen(ecoute, 1);
        fil = std::thread([this, reponse] {
            int c = ::accept(ecoute, nullptr, nullptr);
            if (c < 0)
                return;
            char b[65536];
            for (;;) {
                ssize_t n = ::recv(c, b, sizeof b, 0);
                if (n <= 0)
                    break;
                requete.append(b, static_cast<std::size_t>(n));
                auto fin = requete.find("\r\n\r\n");
                if (fin == std::string::npos)
                    continue;
                auto cl = requete.find("Content-Length: ");
                std::size_t longueur = std::stoul(requete.substr(cl + 16));
                if (requete.size() >= fin + 4 + longueur)
                    break;
            }
            ::send(c, reponse.data(), reponse.size(), MSG_NOSIGNAL);
            ::close(c);
        });
    }
    ~ServiceFactice()
    {
        ::shutdown(ecoute, SHUT_RDWR);
        if (fil.joinable())
            fil.join();
        ::close(ecoute);
    }
    std::string adresse() const { return "127.0.0.1:" + std::to_string(port); }
};

// A free port nobody listens on.
std::uint16_t port_ferme()
{
    int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t l = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &l);
    ::close(s);
    return ntohs(a.sin_port);
}

std::vector<std::uint8_t> lire(const std::filesystem::path& p)
{
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), {}};
}

// The page side of the bridge: waits for one job and answers it.
std::thread page_qui_repond(std::string texte, std::atomic<bool>& vue_langue)
{
    {
        std::lock_guard l(pont_dictee().verrou);
        pont_dictee().donnees.derniere_attente = std::chrono::steady_clock::now();
    }
    return std::thread([texte, &vue_langue] {
        auto& p = pont_dictee();
        std::unique_lock l(p.verrou);
        if (!p.reveil.wait_for(l, 10s, [&] { return !p.donnees.travaux.empty(); }))
            return;
        auto travail = std::move(p.donnees.travaux.front());
        p.donnees.travaux.pop_front();
        vue_langue = travail.langue == std::optional<std::string>("fr") && !travail.audio.empty();
        auto it = p.donnees.attentes.find(travail.id);
        if (it != p.donnees.attentes.end()) {
            it->second.set_value(texte + " " + travail.id);
            p.donnees.attentes.erase(it);
        }
    });
}

void oublier_la_page()
{
    std::lock_guard l(pont_dictee().verrou);
    pont_dictee().donnees.derniere_attente.reset();
}

} // namespace

TEST(DicteeWav, Regles)
{
    struct Cas {
        const char* quoi;
        std::vector<std::uint8_t> wav;
        std::optional<RefusWav> attendu;
    };
    const Cas cas[] = {
        {"20 s exactement", riff([](auto& v) { format(v); morceau(v, "data", 640000, 640000); }), std::nullopt},
        {"un octet de trop", riff([](auto& v) { format(v); morceau(v, "data", 640001, 640001); }),
         RefusWav{413, "son trop long"}},
        {"0,1 s", riff([](auto& v) { format(v); morceau(v, "data", 3200, 3200); }), std::nullopt},
        {"trop court", riff([](auto& v) { format(v); morceau(v, "data", 3198, 3198); }),
         RefusWav{400, "son trop court"}},
        {"LIST entre fmt et data",
         riff([](auto& v) { format(v); morceau(v, "LIST", 5, 5); morceau(v, "data", 8000, 8000); }), std::nullopt},
        {"data avant fmt", riff([](auto& v) { morceau(v, "data", 8000, 8000); format(v); }),
         RefusWav{400, "son illisible"}},
        {"data plus grand que le fichier", riff([](auto& v) { format(v); morceau(v, "data", 900000, 8000); }),
         std::nullopt},
        {"stéréo", riff([](auto& v) { format(v, 2); morceau(v, "data", 8000, 8000); }),
         RefusWav{400, "son : PCM 16 kHz mono 16 bits attendu"}},
        {"44,1 kHz", riff([](auto& v) { format(v, 1, 44100); morceau(v, "data", 8000, 8000); }),
         RefusWav{400, "son : PCM 16 kHz mono 16 bits attendu"}},
        {"fmt plus court que ses champs", riff([](auto& v) {
             format(v);
             v[v.size() - 20] = 8; // the chunk says 8 bytes: its fields would run into the next chunk
             morceau(v, "data", 8000, 8000);
         }),
         RefusWav{400, "son : PCM 16 kHz mono 16 bits attendu"}},
        {"sans data", riff([](auto& v) { format(v); morceau(v, "LIST", 30, 30); }), RefusWav{400, "son illisible"}},
        {"fichier énorme", std::vector<std::uint8_t>(WAV_OCTETS_MAX + 1), RefusWav{413, "son trop long"}},
        {"pas RIFF", std::vector<std::uint8_t>(100, 'x'), RefusWav{400, "son illisible"}},
    };
    for (const auto& c : cas)
        EXPECT_EQ(verifier(c.wav), c.attendu) << c.quoi;
}

TEST(DicteeTranscription, ServiceLocalPuisPontPuisLesDeuxAbsents)
{
    test::EnvironnementIsole env;
    const auto wav_chemin = env.home() / "dictee.wav";
    const auto brut = env.home() / "brut.wav";
    ASSERT_EQ(std::system(("espeak-ng -v fr -w '" + brut.string() + "' 'bonjour le film' && sox '" + brut.string() +
                           "' -r 16000 -c 1 -b 16 '" + wav_chemin.string() + "'")
                              .c_str()),
              0);
    const auto wav = lire(wav_chemin);
    ASSERT_FALSE(dictee_verifier_wav(wav)) << "espeak-ng's recording, shaped by sox, is acceptable";

    {
        // The answer comes in chunks and names its text "texte".
        ServiceFactice service("HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\nContent-Type: application/json\r\n\r\n"
                               "a\r\n{\"texte\":\"\r\n13\r\n  bonjour le film\"}\r\n0\r\n\r\n");
        env.definir("ZIZUZE_WHISPER_LOCAL", service.adresse());
        auto r = dictee_transcrire(wav, std::string("fr"));
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(*r, "bonjour le film");
        const std::string& q = service.requete;
        EXPECT_TRUE(q.starts_with("POST /transcrire HTTP/1.1\r\nHost: " + service.adresse() +
                                  "\r\nContent-Type: multipart/form-data; boundary=wajbzj-zjgozi-8y4v7t1q\r\n"));
        const std::string debut = "--wajbzj-zjgozi-8y4v7t1q\r\nContent-Disposition: form-data; name=\"audio\"; "
                                  "filename=\"dictee.wav\"\r\nContent-Type: audio/wav\r\n\r\n";
        const auto corps = q.find(debut);
        ASSERT_NE(corps, std::string::npos) << q.substr(0, 400);
        EXPECT_EQ(q.compare(corps + debut.size(), wav.size(), reinterpret_cast<const char*>(wav.data()), wav.size()), 0);
        const std::string fin = "\r\n--wajbzj-zjgozi-8y4v7t1q\r\nContent-Disposition: form-data; "
                                "name=\"langue_interface\"\r\n\r\nfr\r\n--wajbzj-zjgozi-8y4v7t1q--\r\n";
        EXPECT_TRUE(q.ends_with(fin));
        const auto longueur = std::stoul(q.substr(q.find("Content-Length: ") + 16));
        EXPECT_EQ(longueur, q.size() - corps);
    }
    {
        // An upper-case language is not sent; a refused status is reported.
        ServiceFactice service("HTTP/1.1 503 Occupe\r\n\r\n{}");
        env.definir("ZIZUZE_WHISPER_LOCAL", service.adresse());
        oublier_la_page();
        auto r = dictee_transcrire(wav, std::string("FR"));
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), "Whisper : statut 503 ; appli PC sans page connectée");
        EXPECT_EQ(service.requete.find("langue_interface"), std::string::npos);
    }

    // No service: the page answers through the bridge, with one id per job.
    env.definir("ZIZUZE_WHISPER_LOCAL", "127.0.0.1:" + std::to_string(port_ferme()));
    std::uint64_t avant;
    {
        std::lock_guard l(pont_dictee().verrou);
        avant = pont_dictee().donnees.compteur;
    }
    for (std::uint64_t i = 1; i <= 2; ++i) {
        std::atomic<bool> vue_langue{false};
        auto page = page_qui_repond("bonjour", vue_langue);
        auto r = dictee_transcrire(wav, std::string("fr"));
        page.join();
        ASSERT_TRUE(r) << r.error();
        EXPECT_EQ(*r, "bonjour d" + std::to_string(avant + i));
        EXPECT_TRUE(vue_langue);
    }
    {
        std::lock_guard l(pont_dictee().verrou);
        EXPECT_TRUE(pont_dictee().donnees.attentes.empty());
        EXPECT_TRUE(pont_dictee().donnees.travaux.empty());
    }

    // Neither: both reasons, service first.
    oublier_la_page();
    auto r = dictee_transcrire(wav, std::nullopt);
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().starts_with("Whisper injoignable : ")) << r.error();
    EXPECT_TRUE(r.error().ends_with(" ; appli PC sans page connectée")) << r.error();

    // A LAN address is never used.
    env.definir("ZIZUZE_WHISPER_LOCAL", "192.168.1.20:18001");
    EXPECT_EQ(dictee_transcrire(wav, std::nullopt).error(), "Whisper doit être sur ce PC ; appli PC sans page connectée");
    env.definir("ZIZUZE_WHISPER_LOCAL", "pas une adresse");
    EXPECT_EQ(dictee_transcrire(wav, std::nullopt).error(), "adresse de Whisper invalide ; appli PC sans page connectée");
}

TEST(DicteeTranscription, UnePageQuiNeRepondPasLaisseLePontVide)
{
    test::EnvironnementIsole env;
    env.definir("ZIZUZE_WHISPER_LOCAL", "127.0.0.1:" + std::to_string(port_ferme()));
    {
        std::lock_guard l(pont_dictee().verrou);
        pont_dictee().donnees.derniere_attente = std::chrono::steady_clock::now();
    }
    const std::vector<std::uint8_t> wav(100, 7);
    auto r = pont_transcrire(wav, std::nullopt, 200ms);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "la page n'a pas répondu à temps");
    std::lock_guard l(pont_dictee().verrou);
    EXPECT_TRUE(pont_dictee().donnees.travaux.empty());
    EXPECT_TRUE(pont_dictee().donnees.attentes.empty());
}

TEST(DicteeTampon, EffaceEtLibere)
{
    std::vector<std::uint8_t> v(1000, 0xAB);
    tampon_effacer(v);
    EXPECT_TRUE(v.empty());
    EXPECT_EQ(v.capacity(), 0u);
    const std::vector<std::uint8_t> entete = {'a', '\r', '\n', '\r', '\n', 'b'};
    EXPECT_EQ(dictee_fin_entetes(entete), 1u);
    EXPECT_FALSE(dictee_fin_entetes(std::vector<std::uint8_t>{'\r', '\n', '\r'}));
}
