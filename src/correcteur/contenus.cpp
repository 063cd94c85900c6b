#include "correcteur/contenus.hpp"
#include "correcteur/contenus_essai.hpp"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>

#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include "coquille/texte.hpp"
#include "plateforme/ascii.hpp"

namespace zizuze::correcteur {

namespace {

constexpr std::size_t REGARD = 65536;

std::mutex verrou_empreinte;
std::optional<std::string> empreinte_essai;

// The first 64 KiB as text, invalid sequences replaced, byte-order marks in front dropped.
std::string debut_en_texte(std::span<const std::uint8_t> octets)
{
    const auto n = std::min(octets.size(), REGARD);
    std::string t = n == 0 ? std::string()
                           : coquille::texte_depuis_octets(
                                 std::string_view(reinterpret_cast<const char*>(octets.data()), n));
    std::size_t debut = 0;
    while (t.compare(debut, 3, "\xEF\xBB\xBF") == 0)
        debut += 3;
    return t.substr(debut);
}

std::string sha256_hexa(std::span<const std::uint8_t> octets)
{
    unsigned char d[EVP_MAX_MD_SIZE];
    unsigned int n = 0;
    if (EVP_Digest(octets.data(), octets.size(), d, &n, EVP_sha256(), nullptr) != 1)
        return {};
    static constexpr char HEXA[] = "0123456789abcdef";
    std::string r;
    for (unsigned i = 0; i < n; ++i) {
        r += HEXA[d[i] >> 4];
        r += HEXA[d[i] & 15];
    }
    return r;
}

std::string empreinte_attendue()
{
    std::lock_guard g(verrou_empreinte);
    return plateforme::minuscules_ascii(empreinte_essai ? *empreinte_essai : std::string(ZIZUZE_EMPREINTE_HUNSPELL_WASM));
}

} // namespace

void correcteur_essai_empreinte_wasm(std::optional<std::string> empreinte)
{
    std::lock_guard g(verrou_empreinte);
    empreinte_essai = std::move(empreinte);
}

bool entete_dic_valide(std::span<const std::uint8_t> octets)
{
    const std::string t = debut_en_texte(octets);
    const std::string_view ligne = coquille::rogner(std::string_view(t).substr(0, t.find('\n')));
    return !ligne.empty() && std::all_of(ligne.begin(), ligne.end(), [](char c) { return c >= '0' && c <= '9'; });
}

bool entete_aff_valide(std::span<const std::uint8_t> octets)
{
    const std::string t = debut_en_texte(octets);
    std::string_view reste = t;
    for (;;) {
        const auto fin = reste.find('\n');
        const std::string_view ligne = reste.substr(0, fin);
        if (ligne.size() >= 4 && (ligne.starts_with("SET ") || ligne.starts_with("TRY ") || ligne.starts_with("SFX ")))
            return true;
        if (fin == std::string_view::npos)
            return false;
        reste.remove_prefix(fin + 1);
    }
}

bool signature_wasm(std::span<const std::uint8_t> octets)
{
    return octets.size() > 8 && std::memcmp(octets.data(), "\0asm", 4) == 0;
}

bool liste_synonymes_valide(std::span<const std::uint8_t> octets)
{
    auto j = nlohmann::json::parse(octets.begin(), octets.end(), nullptr, false);
    if (!j.is_object())
        return false;
    auto g = j.find("groupes");
    auto i = j.find("index");
    return g != j.end() && g->is_array() && i != j.end() && i->is_object();
}

std::expected<void, std::string> verifier_fichier_correcteur(std::string_view nom, std::span<const std::uint8_t> octets)
{
    const std::string illisible = "fichier du correcteur illisible";
    if (octets.empty())
        return std::unexpected(illisible);
    if (nom == "hunspell.wasm") {
        if (!signature_wasm(octets))
            return std::unexpected(illisible);
        // The engine comes from the site's own origin over TLS and runs inside the page, as
        // the page's scripts do: its signature is enough. A build that pins one engine
        // refuses any other.
        const std::string attendue = empreinte_attendue();
        if (!attendue.empty() && sha256_hexa(octets) != attendue)
            return std::unexpected("fichier du correcteur refusé : hunspell.wasm n'est pas le moteur attendu "
                                   "(empreinte SHA-256 différente)");
        return {};
    }
    const bool bon = nom.ends_with(".dic") ? entete_dic_valide(octets) : entete_aff_valide(octets);
    if (!bon)
        return std::unexpected(illisible);
    return {};
}

} // namespace zizuze::correcteur
