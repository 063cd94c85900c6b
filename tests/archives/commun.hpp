// Fixtures of the archive worker tests: archives made with real tools, and the worker run
// as a process with a request on its input.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <sys/types.h>

#include <nlohmann/json.hpp>

#include "support/environnement.hpp"

namespace zizuze::archives::essai {

namespace fs = std::filesystem;
using zizuze::test::DossierTemporaire;
using zizuze::test::ecrire_fichier;
using zizuze::test::lire_fichier;

inline void python(const std::string& code, std::vector<std::string> args = {})
{
    std::vector<std::string> tout = {"python3", "-c", code};
    tout.insert(tout.end(), args.begin(), args.end());
    auto r = zizuze::test::executer(tout);
    ASSERT_EQ(r.code, 0) << r.erreurs;
}

inline void outil(const fs::path& dossier, std::vector<std::string> args)
{
    std::vector<std::string> tout = {"env", "-C", dossier.string()};
    tout.insert(tout.end(), args.begin(), args.end());
    auto r = zizuze::test::executer(tout);
    ASSERT_EQ(r.code, 0) << args[0] << " : " << r.erreurs;
}

// A tar of `nombre` small files "<racine>/dNN/fNNNNN" in 40 folders, each holding its number
// written on `chiffres` digits.
inline void tar_petits_fichiers(const fs::path& tar, int nombre, int chiffres, const std::string& racine)
{
    python(R"(
import io, sys, tarfile
nombre, chiffres, racine = int(sys.argv[2]), int(sys.argv[3]), sys.argv[4]
with tarfile.open(sys.argv[1], "w") as t:
    for i in range(nombre):
        donnees = b"%0*d" % (chiffres, i)
        info = tarfile.TarInfo("%s/d%02d/f%05d" % (racine, i % 40, i)); info.size = len(donnees)
        t.addfile(info, io.BytesIO(donnees))
)",
           {tar.string(), std::to_string(nombre), std::to_string(chiffres), racine});
}

// The regular files under a folder: those with their names, or (`caches`) the hidden ones an
// extraction writes before it names them.
inline std::size_t fichiers_sous(const fs::path& racine, bool caches)
{
    std::size_t n = 0;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(racine, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const std::string nom = it->path().filename().string();
        if (it->is_regular_file(ec) && (nom.starts_with('.') && nom.ends_with(".zizuze-part")) == caches)
            ++n;
    }
    return n;
}

// True once every thread of `pid` is stopped (or the process is gone).
inline bool tout_arrete(pid_t pid)
{
    std::error_code ec;
    for (auto it = fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec);
         !ec && it != fs::directory_iterator(); it.increment(ec)) {
        std::ifstream f(it->path() / "stat");
        const std::string stat{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
        // "tid (name) S ...": the name may hold spaces and parentheses.
        const auto fin_nom = stat.rfind(')');
        if (fin_nom == std::string::npos || fin_nom + 2 >= stat.size())
            continue;  // the thread ended meanwhile
        const char etat = stat[fin_nom + 2];
        if (etat != 'T' && etat != 't' && etat != 'Z' && etat != 'X')
            return false;
    }
    return true;
}

// Stops `pid` (SIGSTOP) once `compter()` reaches `seuil`, and before it reaches `plafond` (where
// the work would be over), whatever the machine's pace: the process runs in steps between
// SIGCONT and SIGSTOP and is counted while stopped, so that nothing moves between the last
// count and what the caller does next. Each step is sized from the pace of the one before, to
// what is left to the threshold but never more than a quarter of the way to the ceiling, so
// that a step four times faster than the last still stops short of it. The count, left
// stopped, or nullopt where the threshold was not reached within `limite`.
inline std::optional<std::size_t> arreter_au_compte(pid_t pid, const std::function<std::size_t()>& compter,
                                                 std::size_t seuil, std::size_t plafond, std::chrono::seconds limite)
{
    using namespace std::chrono;
    const auto fin = steady_clock::now() + limite;
    auto arreter = [&] {
        ::kill(pid, SIGSTOP);
        while (!tout_arrete(pid) && steady_clock::now() < fin)
            std::this_thread::sleep_for(microseconds(100));
        return compter();
    };
    constexpr microseconds court = milliseconds(1), long_ = seconds(2);
    microseconds pas = milliseconds(2);
    std::size_t n = arreter();
    while (n < seuil && steady_clock::now() < fin) {
        const std::size_t avant = n;
        ::kill(pid, SIGCONT);
        std::this_thread::sleep_for(pas);
        n = arreter();
        if (n >= seuil)
            break;
        const std::size_t fait = n > avant ? n - avant : 0;
        if (fait == 0) {
            pas = std::min(pas * 2, long_);
            continue;
        }
        const std::size_t but = std::max<std::size_t>(
            1, std::min(seuil - n + (plafond - seuil) / 8, n < plafond ? (plafond - n) / 4 : 0));
        pas = std::clamp<microseconds>(pas * static_cast<long>(but) / static_cast<long>(fait), court, long_);
    }
    if (n < seuil)
        return std::nullopt;
    return n;
}

// The same, killed (SIGKILL) where it stopped, threshold reached or not.
inline std::optional<std::size_t> tuer_au_compte(pid_t pid, const std::function<std::size_t()>& compter,
                                                 std::size_t seuil, std::size_t plafond, std::chrono::seconds limite)
{
    const auto n = arreter_au_compte(pid, compter, seuil, plafond, limite);
    ::kill(pid, SIGKILL);
    return n;
}

// What a worker wrote: its lines parsed, and its exit status.
struct Sortie {
    std::vector<nlohmann::json> lignes;
    int code = -1;
    const nlohmann::json& finale() const { return lignes.back(); }
    std::size_t progressions() const
    {
        std::size_t n = 0;
        for (const auto& l : lignes)
            n += l.contains("p");
        return n;
    }
};

// Runs `programme` (default: this test program) as the worker with `entree` on its input,
// which then closes.
Sortie travailleur(const std::string& entree, std::vector<std::string> devant = {});

inline std::string requete(const nlohmann::json& r)
{
    return r.dump() + "\n";
}

std::vector<std::string> arborescence(const fs::path& racine);

} // namespace zizuze::archives::essai
