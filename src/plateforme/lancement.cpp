#include "plateforme/lancement.hpp"

#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace zizuze::plateforme {

namespace {

// The start time in /proc/self/stat (its 22nd field, in clock ticks since boot), after the
// command name, which may hold spaces and parentheses.
std::optional<unsigned long long> ticks_au_demarrage()
{
    std::ifstream f("/proc/self/stat");
    std::string ligne;
    if (!std::getline(f, ligne))
        return std::nullopt;
    auto fin_nom = ligne.rfind(')');
    if (fin_nom == std::string::npos)
        return std::nullopt;
    std::istringstream reste(ligne.substr(fin_nom + 1));
    std::string champ;
    // Fields 3 (state) to 22 (starttime): the 20th after the name.
    for (int i = 3; i <= 22; ++i)
        if (!(reste >> champ))
            return std::nullopt;
    char* fin = nullptr;
    auto valeur = std::strtoull(champ.c_str(), &fin, 10);
    if (!fin || *fin)
        return std::nullopt;
    return valeur;
}

std::chrono::steady_clock::time_point calculer()
{
    const auto maintenant = std::chrono::steady_clock::now();
    const long ticks_par_seconde = ::sysconf(_SC_CLK_TCK);
    timespec boot{};
    auto depart = ticks_au_demarrage();
    if (!depart || ticks_par_seconde <= 0 || ::clock_gettime(CLOCK_BOOTTIME, &boot) != 0)
        return maintenant;
    // The start is counted on the clock that includes sleep; the age it gives is the same on
    // the steady clock unless the machine slept since, which an age past now would show.
    const auto depuis_boot = std::chrono::seconds(boot.tv_sec) + std::chrono::nanoseconds(boot.tv_nsec);
    const auto au_depart = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::duration<double>(static_cast<double>(*depart) / static_cast<double>(ticks_par_seconde)));
    const auto age = depuis_boot - au_depart;
    if (age < std::chrono::nanoseconds(0) || age > maintenant.time_since_epoch())
        return maintenant;
    return maintenant - std::chrono::duration_cast<std::chrono::steady_clock::duration>(age);
}

} // namespace

std::chrono::steady_clock::time_point lancement_du_processus()
{
    static const auto lancement = calculer();
    return lancement;
}

} // namespace zizuze::plateforme
