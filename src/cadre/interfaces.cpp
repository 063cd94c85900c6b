#include "cadre/interfaces.hpp"

#include <map>
#include <mutex>
#include <optional>

namespace zizuze::cadre {

namespace {

struct Registre {
    std::mutex m;
    // By name: none while not handed over, else the required members missing.
    std::map<std::string, std::optional<std::vector<std::string>>, std::less<>> interfaces;
};

// Never destroyed, as every hook table; filled from static initialisation on.
Registre& registre()
{
    static auto* const r = new Registre;
    return *r;
}

} // namespace

InterfaceAttendue::InterfaceAttendue(const char* nom)
{
    auto& r = registre();
    std::lock_guard g(r.m);
    r.interfaces.try_emplace(nom);
}

void interface_remise(std::string_view nom, std::initializer_list<MembreRequis> requis)
{
    interface_remise(nom, std::vector<MembreRequis>(requis));
}

void interface_remise(std::string_view nom, const std::vector<MembreRequis>& requis)
{
    std::vector<std::string> manques;
    for (const auto& x : requis)
        if (!x.donne)
            manques.emplace_back(x.nom);
    auto& r = registre();
    std::lock_guard g(r.m);
    r.interfaces.insert_or_assign(std::string(nom), std::move(manques));
}

std::vector<std::string> interfaces_incompletes()
{
    auto& r = registre();
    std::lock_guard g(r.m);
    std::vector<std::string> lignes;
    for (const auto& [nom, manques] : r.interfaces) {
        if (!manques) {
            lignes.push_back(nom + " : jamais remise");
        } else if (!manques->empty()) {
            std::string l = nom + " : ";
            for (std::size_t i = 0; i < manques->size(); ++i)
                l += (i ? ", " : "") + (*manques)[i];
            lignes.push_back(l + (manques->size() > 1 ? " manquants" : " manquant"));
        }
    }
    return lignes;
}

std::expected<void, std::string> verifier_interfaces()
{
    const auto lignes = interfaces_incompletes();
    if (lignes.empty())
        return {};
    std::string message = "branchements incomplets au démarrage :";
    for (const auto& l : lignes)
        message += "\n  " + l;
    return std::unexpected(message);
}

} // namespace zizuze::cadre
