#include "musique/magasin/empreinte.hpp"

#include <fmt/format.h>

#include "coquille/systeme.hpp"

namespace zizuze::musique {

std::uint64_t fnv1a_64(coquille::VueOctets octets)
{
    std::uint64_t h = 0xcbf29ce484222325ULL;
    for (std::uint8_t o : octets) {
        h ^= o;
        h *= 0x100000001b3ULL;
    }
    return h;
}

std::string empreinte_fnv_hex(coquille::VueOctets octets)
{
    return fmt::format("{:016x}", fnv1a_64(octets));
}

std::string musique_id_chemin(const std::filesystem::path& chemin)
{
    return empreinte_fnv_hex(coquille::chemin_lisible(chemin));
}

bool id_morceau_valide(std::string_view id)
{
    if (id.size() != 16)
        return false;
    for (char c : id) {
        bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        if (!hex)
            return false;
    }
    return true;
}

} // namespace zizuze::musique
