// What the capture tests share: the application with the capture state, packet splitting.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "../cadre/essai.hpp"
#include "capture_native/etat.hpp"
#include "controle/etat.hpp"
#include "controle/session.hpp"

namespace essai_capture {

struct Paquet {
    std::uint8_t type = 0;
    std::vector<std::uint8_t> charge;
};

// Splits one answer into its packets; a truncated packet fails the test.
inline std::vector<Paquet> decouper(const std::vector<std::uint8_t>& o)
{
    std::vector<Paquet> r;
    std::size_t i = 0;
    while (i < o.size()) {
        EXPECT_GE(o.size() - i, 5u);
        if (o.size() - i < 5)
            break;
        std::uint32_t n = 0;
        std::memcpy(&n, &o[i + 1], 4);
        EXPECT_LE(n, o.size() - i - 5);
        if (n > o.size() - i - 5)
            break;
        r.push_back({o[i], std::vector<std::uint8_t>(o.begin() + i + 5, o.begin() + i + 5 + n)});
        i += 5 + n;
    }
    return r;
}

template <class T>
T lire_le(const std::vector<std::uint8_t>& c, std::size_t a)
{
    T v{};
    std::memcpy(&v, &c[a], sizeof v);
    return v;
}

// The error of an answer, or a word saying there is none.
inline std::string erreur(const zizuze::cadre::ReponseIpc& r)
{
    return r.sorte == zizuze::cadre::ReponseIpc::Sorte::erreur ? r.erreur : "(pas d'erreur)";
}

inline zizuze::test::ReglagesEssai reglages()
{
    zizuze::test::ReglagesEssai r;
    r.constructeur = [](zizuze::cadre::Constructeur& c) {
        c.gerer<zizuze::capture_native::EtatCaptureNative>().gerer<zizuze::controle::EtatControle>();
        // The capture reads the controlled zone as the program wires it.
        zizuze::controle::brancher_zone_capture();
    };
    return r;
}

// A remote-control session on the whole 1920 × 1080 screen, as an arm leaves it: the
// capture of the controlled screen needs one.
inline void armer_controle(zizuze::test::AppliEssai& e)
{
    using namespace zizuze::controle;
    auto etat = e.appli().etat<EtatControle>();
    auto s = std::make_shared<SessionControle>();
    s->numero = etat->generation.fetch_add(1) + 1;
    s->zone = Rect{0, 0, 1920, 1080};
    s->dernier_signe = Monotone::now();
    *etat->session.verrouiller() = std::move(s);
    session_armee.store(true);
}

// The diagnostic journal is written only while its switch file exists.
inline std::filesystem::path activer_journal(zizuze::test::AppliEssai& e)
{
    auto d = e.env().donnees() / "zizuze";
    std::filesystem::create_directories(d);
    zizuze::test::ecrire_fichier(d / "diagnostic", "");
    return d / "controle-diag.log";
}

} // namespace essai_capture
