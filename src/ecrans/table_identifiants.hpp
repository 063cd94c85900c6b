// Opaque identifiers of shared folders and files: screens never see a real path.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace zizuze::ecrans {

class TableIdentifiants {
public:
    // The identifier of a virtual path ("Folder/rel/path"), made on first use.
    std::string identifiant_de(std::string_view chemin_virtuel);
    std::optional<std::string> chemin_de_identifiant(std::string_view identifiant) const;
    // The same without a copy, valid while the table is held.
    const std::string* chemin_vu(std::string_view identifiant) const;

private:
    std::map<std::string, std::string, std::less<>> chemins_;      // identifier -> virtual path
    std::map<std::string, std::string, std::less<>> identifiants_; // virtual path -> identifier
};

} // namespace zizuze::ecrans
