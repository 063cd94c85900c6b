#include "musique/separation/modeles.hpp"

#include <cstdlib>
#include <sys/stat.h>

#include <openssl/evp.h>

#include "coquille/erreurs.hpp"
#include "coquille/texte.hpp"
#include "musique/magasin/magasin.hpp"
#include "plateforme/ascii.hpp"
#include "plateforme/fichier_atomique.hpp"

namespace zizuze::musique::separation {

namespace fs = std::filesystem;

namespace {

#ifdef ZIZUZE_EPINGLES_ESSAI
// "taille:empreinte" for the entry of rang i of the list, when given.
std::optional<std::pair<std::uint64_t, std::string>> epingle_essai(std::size_t rang)
{
    const char* v = std::getenv("ZIZUZE_MODELES_IA_ESSAI");
    if (!v)
        return std::nullopt;
    std::string_view reste(v);
    for (std::size_t i = 0;; ++i) {
        auto virgule = reste.find(',');
        auto morceau = reste.substr(0, virgule);
        if (i == rang) {
            auto deux = morceau.find(':');
            if (deux == std::string_view::npos)
                return std::nullopt;
            auto taille = plateforme::lire_decimal(morceau.substr(0, deux));
            if (!taille)
                return std::nullopt;
            return std::pair{*taille, std::string(morceau.substr(deux + 1))};
        }
        if (virgule == std::string_view::npos)
            return std::nullopt;
        reste.remove_prefix(virgule + 1);
    }
}
#endif

} // namespace

std::vector<ModeleIa> modeles_ia()
{
    std::vector<ModeleIa> m{
        {"vocals.onnx", ZIZUZE_MODELE_VOIX_TAILLE, ZIZUZE_MODELE_VOIX_SHA256},
        {"accompaniment.onnx", ZIZUZE_MODELE_ACCOMPAGNEMENT_TAILLE, ZIZUZE_MODELE_ACCOMPAGNEMENT_SHA256},
    };
#ifdef ZIZUZE_EPINGLES_ESSAI
    for (std::size_t i = 0; i < m.size(); ++i)
        if (auto e = epingle_essai(i)) {
            m[i].taille = e->first;
            m[i].empreinte = e->second;
        }
#endif
    return m;
}

bool modeles_installes(const fs::path& dossier)
{
    for (const auto& m : modeles_ia()) {
        struct stat st{};
        if (::stat((dossier / m.nom).c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
            static_cast<std::uint64_t>(st.st_size) != m.taille)
            return false;
    }
    return true;
}

std::string empreinte_sha256(std::span<const std::uint8_t> octets)
{
    unsigned char e[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (EVP_Digest(octets.data(), octets.size(), e, &n, EVP_sha256(), nullptr) != 1)
        std::abort();
    return coquille::en_hexa(std::span<const std::uint8_t>(e, n));
}

std::expected<std::string, std::string> installer_modele_separation(std::span<const std::uint8_t> octets,
                                                                    const fs::path& dossier)
{
    const auto empreinte = empreinte_sha256(octets);
    for (const auto& m : modeles_ia()) {
        if (m.taille != octets.size() || m.empreinte != empreinte)
            continue;
        if (auto c = creer_dossiers(dossier); !c)
            return std::unexpected(c.error());
        // Written whole beside the final name and renamed over it: a job never loads half a
        // model, and two installations of one model each write their own temporary file.
        auto w = plateforme::remplacer_fichier(
            dossier / m.nom, std::string_view(reinterpret_cast<const char*>(octets.data()), octets.size()));
        if (!w)
            return std::unexpected(coquille::texte_erreur_systeme(w.error()));
        return m.nom;
    }
    return std::unexpected(std::string("fichier refusé : ce n'est pas le modèle attendu (empreinte différente)"));
}

} // namespace zizuze::musique::separation
