#include "ecrans/table_identifiants.hpp"

#include "coquille/systeme.hpp"

namespace zizuze::ecrans {

std::string TableIdentifiants::identifiant_de(std::string_view chemin_virtuel)
{
    if (auto it = identifiants_.find(chemin_virtuel); it != identifiants_.end())
        return it->second;
    std::string id;
    do
        id = coquille::jeton_hasard();
    while (chemins_.contains(id));
    chemins_.emplace(id, std::string(chemin_virtuel));
    identifiants_.emplace(std::string(chemin_virtuel), id);
    return id;
}

std::optional<std::string> TableIdentifiants::chemin_de_identifiant(std::string_view identifiant) const
{
    if (const auto* c = chemin_vu(identifiant))
        return *c;
    return std::nullopt;
}

const std::string* TableIdentifiants::chemin_vu(std::string_view identifiant) const
{
    if (auto it = chemins_.find(identifiant); it != chemins_.end())
        return &it->second;
    return nullptr;
}

} // namespace zizuze::ecrans
