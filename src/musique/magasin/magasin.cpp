#include "musique/magasin/magasin.hpp"

#include <cerrno>
#include <sys/stat.h>

#include <fmt/format.h>

#include "coquille/erreurs.hpp"

#include "coquille/dossiers_appli.hpp"
#include "musique/magasin/empreinte.hpp"

namespace zizuze::musique {

namespace fs = std::filesystem;

namespace {

std::expected<fs::path, std::string> sous_dossier(std::string_view nom)
{
    auto m = dossier_musique();
    if (!m)
        return m;
    return *m / nom;
}

bool existe(const fs::path& p)
{
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec)) && !ec;
}

} // namespace

std::expected<fs::path, std::string> dossier_musique()
{
    auto d = coquille::dossier_donnees_cadre();
    if (!d)
        return std::unexpected(std::string("dossier personnel introuvable (HOME)"));
    return *d / "musique";
}

std::expected<fs::path, std::string> dossier_enregistrements() { return sous_dossier("enregistrements"); }
std::expected<fs::path, std::string> dossier_pochettes() { return sous_dossier("pochettes"); }
std::expected<fs::path, std::string> dossier_modeles_ia() { return sous_dossier("modeles-ia"); }
std::expected<fs::path, std::string> dossier_karaoke() { return sous_dossier("karaoke"); }

std::expected<void, std::string> creer_dossiers(const fs::path& dossier)
{
    fs::path courant;
    for (const auto& partie : dossier) {
        courant /= partie;
        if (partie.empty() || courant == courant.root_path())
            continue;
        if (::mkdir(courant.c_str(), 0700) != 0 && errno != EEXIST)
            return std::unexpected(coquille::texte_erreur_systeme(errno));
    }
    std::error_code ec;
    if (!fs::is_directory(dossier, ec))
        return std::unexpected(coquille::texte_erreur_systeme(ENOTDIR));
    return {};
}

std::optional<FichierAudio> fichier_enregistrement(std::string_view id)
{
    if (!id_morceau_valide(id))
        return std::nullopt;
    auto d = dossier_enregistrements();
    if (!d)
        return std::nullopt;
    for (auto [ext, type] : {std::pair{"m4a", "audio/mp4"}, std::pair{"webm", "audio/webm"}}) {
        fs::path p = *d / fmt::format("{}.{}", id, ext);
        if (existe(p))
            return FichierAudio{p, type};
    }
    return std::nullopt;
}

std::optional<FichierKaraoke> fichier_karaoke(std::string_view id)
{
    if (!id_morceau_valide(id))
        return std::nullopt;
    auto d = dossier_karaoke();
    if (!d)
        return std::nullopt;
    fs::path acc = *d / fmt::format("{}.acc.webm", id);
    if (existe(acc) && existe(*d / fmt::format("{}.voix.webm", id)))
        return FichierKaraoke{acc, "audio/webm", true};
    fs::path wav = *d / fmt::format("{}.wav", id);
    if (existe(wav))
        return FichierKaraoke{wav, "audio/wav", false};
    return std::nullopt;
}

std::optional<fs::path> fichier_karaoke_voix(std::string_view id)
{
    auto k = fichier_karaoke(id);
    if (!k || !k->pistes)
        return std::nullopt;
    auto d = dossier_karaoke();
    if (!d)
        return std::nullopt;
    return *d / fmt::format("{}.voix.webm", id);
}

} // namespace zizuze::musique
