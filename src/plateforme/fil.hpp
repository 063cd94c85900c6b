// Named threads. Linux keeps 15 bytes of a thread's name: the first 15 are set
// (never cutting a UTF-8 character), the full name is kept for the logs.
#pragma once

#include <cstddef>
#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace zizuze::plateforme {

// Names the calling thread.
void nommer_fil(std::string_view nom);

// The part of a name that Linux keeps (at most 15 bytes, whole UTF-8 characters).
std::string nom_fil_court(std::string_view nom);

// A thread started with a name and, when asked, a stack size. Joined or detached like
// std::thread; a Fil still joinable at destruction is detached (never std::terminate).
class Fil {
public:
    Fil();
    Fil(Fil&&) noexcept;
    Fil& operator=(Fil&&) noexcept;
    ~Fil();

    static std::expected<Fil, std::string> lancer(std::string nom, std::function<void()> corps,
                                                  std::size_t taille_pile = 0);

    bool joignable() const;
    void joindre();
    void detacher();
    const std::string& nom() const { return nom_; }

private:
    struct Etat;
    std::unique_ptr<Etat> etat_;
    std::string nom_;
};

} // namespace zizuze::plateforme
