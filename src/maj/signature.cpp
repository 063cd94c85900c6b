#include "maj/signature.hpp"

#include <array>
#include <cstring>
#include <optional>
#include <vector>

#include <sodium.h>

#include "coquille/texte.hpp"
#include "maj/dossier.hpp"
#include "maj/version.hpp"

namespace zizuze::maj {

namespace {

std::optional<std::string> base64(std::string_view t)
{
    if (t.size() % 4 != 0)
        return std::nullopt;
    std::string r(t.size() / 4 * 3, '\0');
    std::size_t n = 0;
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(r.data()), r.size(), t.data(), t.size(), nullptr, &n,
                          nullptr, sodium_base64_VARIANT_ORIGINAL) != 0)
        return std::nullopt;
    r.resize(n);
    return r;
}

std::vector<std::string_view> lignes(std::string_view t)
{
    std::vector<std::string_view> r;
    while (!t.empty()) {
        auto fin = t.find('\n');
        auto l = t.substr(0, fin);
        if (!l.empty() && l.back() == '\r')
            l.remove_suffix(1);
        r.push_back(l);
        if (fin == std::string_view::npos)
            break;
        t.remove_prefix(fin + 1);
    }
    return r;
}

struct Cle {
    std::array<unsigned char, 8> id;
    std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> publique;
};

struct Signature {
    bool prehachee = false;
    std::array<unsigned char, 8> id;
    std::array<unsigned char, crypto_sign_BYTES> signature;
    std::string commentaire; // trusted comment, without its prefix
    std::array<unsigned char, crypto_sign_BYTES> globale;
};

std::expected<Cle, std::string> lire_cle(std::string_view fichier)
{
    auto l = lignes(fichier);
    if (l.size() < 2 || !l[0].starts_with("untrusted comment:"))
        return std::unexpected("format de clé inconnu");
    auto b = base64(rogner(l[1]));
    if (!b || b->size() != 2 + 8 + crypto_sign_PUBLICKEYBYTES)
        return std::unexpected("clé mal encodée");
    if (b->substr(0, 2) != "Ed")
        return std::unexpected("algorithme de clé inconnu");
    Cle c;
    std::memcpy(c.id.data(), b->data() + 2, 8);
    std::memcpy(c.publique.data(), b->data() + 10, c.publique.size());
    return c;
}

std::expected<Signature, std::string> lire_signature(std::string_view fichier)
{
    auto l = lignes(fichier);
    constexpr std::string_view prefixe = "trusted comment: ";
    if (l.size() < 4 || !l[0].starts_with("untrusted comment:") || !l[2].starts_with(prefixe))
        return std::unexpected("format de signature inconnu");
    auto b = base64(rogner(l[1]));
    if (!b || b->size() != 2 + 8 + crypto_sign_BYTES)
        return std::unexpected("signature mal encodée");
    Signature s;
    if (b->substr(0, 2) == "ED")
        s.prehachee = true;
    else if (b->substr(0, 2) != "Ed")
        return std::unexpected("algorithme de signature inconnu");
    std::memcpy(s.id.data(), b->data() + 2, 8);
    std::memcpy(s.signature.data(), b->data() + 10, s.signature.size());
    s.commentaire = std::string(l[2].substr(prefixe.size()));
    auto g = base64(rogner(l[3]));
    if (!g || g->size() != crypto_sign_BYTES)
        return std::unexpected("signature globale mal encodée");
    std::memcpy(s.globale.data(), g->data(), s.globale.size());
    return s;
}

std::expected<void, std::string> verifier(std::string_view donnees, const Signature& s, const Cle& c)
{
    if (s.id != c.id)
        return std::unexpected("signature faite avec une autre clé");
    std::array<unsigned char, crypto_generichash_BYTES_MAX> empreinte;
    const auto* message = reinterpret_cast<const unsigned char*>(donnees.data());
    std::size_t taille = donnees.size();
    if (s.prehachee) {
        crypto_generichash(empreinte.data(), empreinte.size(), message, taille, nullptr, 0);
        message = empreinte.data();
        taille = empreinte.size();
    }
    if (crypto_sign_verify_detached(s.signature.data(), message, taille, c.publique.data()) != 0)
        return std::unexpected("signature invalide");
    std::string global(reinterpret_cast<const char*>(s.signature.data()), s.signature.size());
    global += s.commentaire;
    if (crypto_sign_verify_detached(s.globale.data(), reinterpret_cast<const unsigned char*>(global.data()),
                                    global.size(), c.publique.data()) != 0)
        return std::unexpected("commentaire de confiance falsifié");
    return {};
}

bool fichier_de_la_version(std::string_view commentaire, std::string_view version)
{
    while (true) {
        auto fin = commentaire.find('\t');
        auto piece = rogner(commentaire.substr(0, fin));
        if (piece.size() >= 5 && piece.starts_with("file:")) {
            auto nom = std::string_view(piece).substr(5);
            if (!maj_lire_version(version))
                return false;
            std::string v(version);
            return nom.find("_" + v + "_") != std::string_view::npos || nom.find("_" + v + ".") != std::string_view::npos;
        }
        if (fin == std::string_view::npos)
            return false;
        commentaire.remove_prefix(fin + 1);
    }
}

} // namespace

std::expected<std::string, std::string> maj_signature_texte(std::string_view texte)
{
    if (sodium_init() < 0)
        return std::unexpected("libsodium indisponible");
    auto b = base64(rogner(texte));
    if (!b)
        return std::unexpected("base64 invalide");
    if (!coquille::utf8_valide(*b))
        return std::unexpected("texte invalide");
    return *b;
}

std::expected<void, std::string> maj_verifier_signature(std::string_view archive, std::string_view signature,
                                                        std::string_view cle, std::string_view version)
{
    auto texte_cle = maj_signature_texte(cle);
    if (!texte_cle)
        return std::unexpected(texte_cle.error());
    auto c = lire_cle(*texte_cle);
    if (!c)
        return std::unexpected("clé publique : " + c.error());
    auto texte_sig = maj_signature_texte(signature);
    if (!texte_sig)
        return std::unexpected(texte_sig.error());
    auto s = lire_signature(*texte_sig);
    if (!s)
        return std::unexpected("signature : " + s.error());
    if (auto r = verifier(archive, *s, *c); !r)
        return std::unexpected("signature refusée : " + r.error());
    // The comment read above is the one the global signature covers.
    if (!fichier_de_la_version(s->commentaire, version))
        return std::unexpected("fichier signé pour une autre version que " + std::string(version));
    // No going back: an older or equal version never installs, however well signed.
    if (!maj_plus_recente(version))
        return std::unexpected("version " + std::string(version) + " pas plus récente que " +
                               std::string(version_appli()));
    return {};
}

} // namespace zizuze::maj
