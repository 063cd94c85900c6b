// Lines of a pipe through one buffer: the worker's request and control lines, and the
// worker's output lines on the application's side.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <vector>

namespace zizuze::archives {

class LecteurLignes {
public:
    explicit LecteurLignes(int fd, std::size_t taille_tampon = 8192);
    LecteurLignes(LecteurLignes&&) noexcept;
    LecteurLignes& operator=(LecteurLignes&&) = delete;
    ~LecteurLignes();  // closes the descriptor when it owns it

    // The next line with its line feed (the last line of the input may have none); none at
    // the end of the input; the errno value when a read fails. Interrupted reads are retried.
    std::expected<std::optional<std::string>, int> lire();

    // Whether a whole line is already in the buffer: lire() then returns it without reading.
    bool ligne_en_tampon() const;

    void garder_descripteur() { proprietaire_ = false; }

private:
    int fd_;
    bool proprietaire_ = true;
    std::vector<char> tampon_;
    std::size_t debut_ = 0, fin_ = 0;
};

// The line without its "\n" or "\r\n".
std::string sans_fin_de_ligne(std::string ligne);

} // namespace zizuze::archives
