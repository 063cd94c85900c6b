// Update fixtures: a minisign key pair made by the minisign tool, signed archives (base64
// texts as the update service hands them out) and small tar.gz trees.
#pragma once

#include <filesystem>
#include <map>
#include <expected>
#include <string>

#include "maj/contexte.hpp"
#include "support/environnement.hpp"

namespace zizuze::test {

class CleMinisign {
public:
    CleMinisign();
    // Base64 of the public-key file, as the build setting holds it.
    const std::string& publique() const { return publique_; }
    // Base64 of the signature file of these bytes, with this trusted comment.
    std::string signer(const std::string& octets, const std::string& commentaire, bool prehachee = true) const;

private:
    DossierTemporaire dossier_;
    std::string publique_;
};

std::string base64(const std::string& octets);
// Writes the file, its folders first.
void deposer(const std::filesystem::path& p, const std::string& octets, bool executable = false);
// The error text of a result, empty on success.
std::string erreur(const std::expected<void, std::string>& r);
// A tar.gz of these files (name -> content; names ending in ".sh" or named like the program
// are made executable), made by the tar tool.
std::string tar_gz(const std::map<std::string, std::string>& fichiers);
// Trusted comment of a signed archive of this version.
std::string commentaire_pour(const std::string& version);
// A context with a fresh Maj, the data folder given, no publication.
maj::ContexteMaj contexte_essai(const std::filesystem::path& donnees, const std::string& cle);

} // namespace zizuze::test
