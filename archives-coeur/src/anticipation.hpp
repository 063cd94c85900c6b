// Read-ahead over a decoder: a thread of its own decodes the next blocks while the caller
// parses and writes the previous ones, so that decompression and disk writes overlap.
#pragma once

#include "archives_coeur/base/flux.hpp"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace zizuze::archives {

class LecteurAnticipe final : public Lecteur {
public:
    // Blocks of `taille_bloc` bytes, at most `blocs` decoded ahead.
    explicit LecteurAnticipe(std::unique_ptr<Lecteur> source, std::size_t taille_bloc = 1u << 20,
                             std::size_t blocs = 4);
    ~LecteurAnticipe() override;  // stops and joins the decoding thread
    LecteurAnticipe(const LecteurAnticipe&) = delete;
    LecteurAnticipe& operator=(const LecteurAnticipe&) = delete;

    // The source's bytes in order; its error (or its end) once the bytes before it are read.
    ResultatEs<std::size_t> lire(std::span<std::uint8_t> tampon) override;

private:
    struct Bloc {
        std::vector<std::uint8_t> octets;
        std::size_t taille = 0, lu = 0;
        std::optional<ErreurEs> erreur;  // after the bytes of this block
        bool fin = false;                // the source ended after them
    };
    void produire();

    std::unique_ptr<Lecteur> source_;
    std::size_t taille_bloc_, blocs_;
    std::mutex verrou_;
    std::condition_variable signal_;
    std::deque<Bloc> prets_;
    std::vector<std::vector<std::uint8_t>> libres_;
    bool arret_ = false;
    bool termine_ = false;  // the consumer has met the end or an error
    bool direct_ = false;
    std::thread fil_;
};

} // namespace zizuze::archives
