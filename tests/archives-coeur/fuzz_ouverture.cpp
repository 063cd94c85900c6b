// Fuzz target: opening, listing and reading every entry of hostile bytes must never crash,
// hang or write anything.
#include "archives_coeur/base/json.hpp"
#include "archives_coeur/lecture.hpp"
#include "archives_coeur/risques.hpp"
#include "archives_coeur/taille_declaree.hpp"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

using namespace zizuze::archives;

namespace {

// Counts what it is given, up to a cap that stops decompression bombs.
struct Compteur final : RecepteurEntrees {
    std::uint64_t total = 0;
    std::expected<bool, ErreurArchive> commencer_entree(const EntreeArchive&) override { return true; }
    Resultat ecrire_donnees(std::span<const std::uint8_t> o) override {
        total += o.size();
        if (total > (64u << 20)) return std::unexpected(Plafond{"fuzz"});
        return {};
    }
    Resultat finir_entree(const EntreeArchive&, const Resultat& r) override {
        if (!r && r.error().est<Plafond>()) return r;
        return {};
    }
};

const std::filesystem::path& fichier_entree() {
    static const std::filesystem::path chemin = [] {
        std::string modele = (std::filesystem::temp_directory_path() / "fuzz-archives-XXXXXX").string();
        char* dossier = ::mkdtemp(modele.data());
        if (!dossier) std::abort();
        return std::filesystem::path(dossier) / "entree";
    }();
    return chemin;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* donnees, std::size_t taille) {
    (void)chemin_sur(std::string_view(reinterpret_cast<const char*>(donnees), std::min<std::size_t>(taille, 512)), false);
    (void)taille_index_xz(std::span<const std::uint8_t>(donnees, taille));

    const auto& chemin = fichier_entree();
    int fd = ::open(chemin.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) std::abort();
    for (std::size_t fait = 0; fait < taille;) {
        ssize_t n = ::write(fd, donnees + fait, taille - fait);
        if (n <= 0) std::abort();
        fait += static_cast<std::size_t>(n);
    }
    ::close(fd);

    auto liste = ouvrir_archive(chemin);
    if (!liste) {
        (void)liste.error().texte();
        return 0;
    }
    (void)rapport_liste_json(*liste).dump(-1, ' ', false, nlohmann::json::error_handler_t::strict);
    Compteur compteur;
    ControleTache controle;
    auto r = extraire_entrees(*liste, std::nullopt, compteur, controle);
    if (!r) (void)r.error().texte();
    return 0;
}
