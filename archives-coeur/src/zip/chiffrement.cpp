#include "archives_coeur/zip/chiffrement.hpp"

#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include <cstring>

namespace zizuze::archives {
namespace {

std::uint32_t crc_octet(std::uint32_t crc, std::uint8_t b) {
    static const auto table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    return table[(crc ^ b) & 0xFF] ^ (crc >> 8);
}

} // namespace

ChiffreTraditionnel::ChiffreTraditionnel(std::string_view mdp) : cles_{0x12345678u, 0x23456789u, 0x34567890u} {
    for (char c : mdp) mettre_a_jour(static_cast<std::uint8_t>(c));
}

void ChiffreTraditionnel::mettre_a_jour(std::uint8_t c) {
    cles_[0] = crc_octet(cles_[0], c);
    cles_[1] = (cles_[1] + (cles_[0] & 0xFF)) * 134775813u + 1;
    cles_[2] = crc_octet(cles_[2], static_cast<std::uint8_t>(cles_[1] >> 24));
}

void ChiffreTraditionnel::dechiffrer(std::span<std::uint8_t> octets) {
    for (auto& b : octets) {
        std::uint32_t t = (cles_[2] | 2) & 0xFFFF;
        b ^= static_cast<std::uint8_t>((t * (t ^ 1)) >> 8);
        mettre_a_jour(b);
    }
}

std::size_t longueur_sel_aes(std::uint8_t force) {
    switch (force) {
    case 1: return 8;
    case 2: return 12;
    case 3: return 16;
    default: return 0;
    }
}

struct ChiffreAes::Etat {
    EVP_CIPHER_CTX* aes = nullptr;
    EVP_MAC* mac = nullptr;
    EVP_MAC_CTX* hmac = nullptr;
    std::array<std::uint8_t, 16> compteur{};
    std::array<std::uint8_t, 16> bloc{};
    std::size_t utilise = 16;  // bytes of `bloc` already used
    bool pret = false;
};

ChiffreAes::ChiffreAes(std::string_view mdp, std::span<const std::uint8_t> sel, std::uint8_t force,
                       std::array<std::uint8_t, 2>& verificateur)
    : etat_(std::make_unique<Etat>()) {
    const std::size_t cle = longueur_sel_aes(force) * 2;
    if (cle == 0 || sel.size() != cle / 2) return;
    std::vector<std::uint8_t> derive(cle * 2 + 2);
    if (PKCS5_PBKDF2_HMAC_SHA1(mdp.data(), static_cast<int>(mdp.size()), sel.data(), static_cast<int>(sel.size()),
                               1000, static_cast<int>(derive.size()), derive.data()) != 1)
        return;
    verificateur = {derive[cle * 2], derive[cle * 2 + 1]};
    const EVP_CIPHER* algo = cle == 16 ? EVP_aes_128_ecb() : cle == 24 ? EVP_aes_192_ecb() : EVP_aes_256_ecb();
    etat_->aes = EVP_CIPHER_CTX_new();
    if (!etat_->aes || EVP_EncryptInit_ex(etat_->aes, algo, nullptr, derive.data(), nullptr) != 1) return;
    EVP_CIPHER_CTX_set_padding(etat_->aes, 0);
    etat_->mac = EVP_MAC_fetch(nullptr, "HMAC", nullptr);
    if (!etat_->mac) return;
    etat_->hmac = EVP_MAC_CTX_new(etat_->mac);
    char sha1[] = "SHA1";
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string("digest", sha1, 0), OSSL_PARAM_construct_end()};
    if (!etat_->hmac || EVP_MAC_init(etat_->hmac, derive.data() + cle, cle, params) != 1) return;
    OPENSSL_cleanse(derive.data(), derive.size());
    etat_->pret = true;
}

ChiffreAes::~ChiffreAes() {
    if (etat_->aes) EVP_CIPHER_CTX_free(etat_->aes);
    if (etat_->hmac) EVP_MAC_CTX_free(etat_->hmac);
    if (etat_->mac) EVP_MAC_free(etat_->mac);
}

bool ChiffreAes::pret() const { return etat_->pret; }

void ChiffreAes::flux_cle(std::span<std::uint8_t> octets) {
    Etat& e = *etat_;
    std::size_t i = 0;
    // Whole blocks at once: counters laid out, encrypted in one call.
    std::uint8_t compteurs[4096], cles[4096];
    while (i < octets.size()) {
        if (e.utilise < 16) {
            octets[i++] ^= e.bloc[e.utilise++];
            continue;
        }
        std::size_t blocs = std::min<std::size_t>((octets.size() - i) / 16, sizeof compteurs / 16);
        if (blocs == 0) {
            for (int k = 0; k < 16 && ++e.compteur[k] == 0; ++k) {}
            int n = 0;
            EVP_EncryptUpdate(e.aes, e.bloc.data(), &n, e.compteur.data(), 16);
            e.utilise = 0;
            continue;
        }
        for (std::size_t b = 0; b < blocs; ++b) {
            for (int k = 0; k < 16 && ++e.compteur[k] == 0; ++k) {}
            std::memcpy(compteurs + b * 16, e.compteur.data(), 16);
        }
        int n = 0;
        EVP_EncryptUpdate(e.aes, cles, &n, compteurs, static_cast<int>(blocs * 16));
        for (std::size_t k = 0; k < blocs * 16; ++k) octets[i + k] ^= cles[k];
        i += blocs * 16;
    }
}

void ChiffreAes::authentifier(std::span<const std::uint8_t> octets) {
    if (!octets.empty()) EVP_MAC_update(etat_->hmac, octets.data(), octets.size());
}

void ChiffreAes::chiffrer(std::span<std::uint8_t> octets) {
    flux_cle(octets);
    authentifier(octets);
}

void ChiffreAes::dechiffrer(std::span<std::uint8_t> octets) {
    authentifier(octets);
    flux_cle(octets);
}

std::array<std::uint8_t, longueur_code_aes> ChiffreAes::code() {
    std::uint8_t complet[EVP_MAX_MD_SIZE];
    std::size_t n = 0;
    EVP_MAC_final(etat_->hmac, complet, &n, sizeof complet);
    std::array<std::uint8_t, longueur_code_aes> r{};
    std::memcpy(r.data(), complet, r.size());
    return r;
}

bool octets_aleatoires(std::span<std::uint8_t> octets) {
    return RAND_bytes(octets.data(), static_cast<int>(octets.size())) == 1;
}

} // namespace zizuze::archives
