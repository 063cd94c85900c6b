#include "commun.hpp"

#include <algorithm>
#include <sstream>
#include <unistd.h>

#include "archives/travail/processus.hpp"

namespace zizuze::archives::essai {

Sortie travailleur(const std::string& entree, std::vector<std::string> devant)
{
    std::vector<std::string> args = std::move(devant);
    args.push_back(fs::read_symlink("/proc/self/exe").string());
    args.emplace_back(ARGUMENT_TRAVAILLEUR);
    auto r = zizuze::test::executer(args, entree);
    Sortie s;
    s.code = r.code;
    std::istringstream flux(r.sortie);
    std::string ligne;
    while (std::getline(flux, ligne)) {
        auto v = nlohmann::json::parse(ligne, nullptr, false);
        EXPECT_FALSE(v.is_discarded()) << ligne;
        s.lignes.push_back(v);
    }
    return s;
}

std::vector<std::string> arborescence(const fs::path& racine)
{
    std::vector<std::string> r;
    if (!fs::exists(racine))
        return r;
    for (auto it = fs::recursive_directory_iterator(racine); it != fs::recursive_directory_iterator(); ++it)
        r.push_back(fs::relative(it->path(), racine).string());
    std::sort(r.begin(), r.end());
    return r;
}

} // namespace zizuze::archives::essai
