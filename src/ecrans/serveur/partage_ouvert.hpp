// Reaching a place inside a shared folder from a virtual path ("Folder/rel/path") through
// the folder's own descriptor: the kernel keeps the walk beneath the folder and refuses
// every symbolic link on the way, so no path a screen names can lead elsewhere.
#pragma once

#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>

#include "ecrans/contexte.hpp"

namespace zizuze::ecrans {

// The relative part of a virtual path when it keeps the rule of plateforme::noms_sous_racine
// (every byte but "/" and NUL part of a name; no empty, "." or ".." name), as it is; "." for
// the folder itself.
std::optional<std::string> relatif_simple(std::string_view relatif);

// A descriptor that closes itself.
class Descripteur {
public:
    Descripteur() = default;
    explicit Descripteur(int fd) : fd_(fd) {}
    Descripteur(Descripteur&& autre) noexcept : fd_(autre.relacher()) {}
    Descripteur& operator=(Descripteur&& autre) noexcept;
    Descripteur(const Descripteur&) = delete;
    Descripteur& operator=(const Descripteur&) = delete;
    ~Descripteur();
    int fd() const { return fd_; }
    int relacher()
    {
        const int fd = fd_;
        fd_ = -1;
        return fd;
    }
    explicit operator bool() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

struct OuvertSousPartage {
    Descripteur fd;
    const DossierServi* dossier = nullptr; // the served folder it lies in
};

// Opens the place a virtual path names, beneath its served folder, without following any
// link (flags as for open; O_CLOEXEC is added). The error is the errno: ENOENT also when no
// served folder has that name or the path is not made of plain names, ELOOP for a link.
// With the request's stream, the folder's descriptor is the connection's while the folder's
// path still leads to the same directory.
std::expected<OuvertSousPartage, int> ouvrir_sous_partage(const ContexteServeur& contexte, std::string_view virtuel,
                                                          int drapeaux, Flux* connexion = nullptr);

// The file the connection served last when it was `virtuel` and is still what opening
// `virtuel` anew would give (see FichierOuvert): its descriptor, which stays the
// connection's, and what it is now. None otherwise, the memory then dropped.
struct FichierRetrouve {
    int fd = -1;
    const std::string* nom = nullptr;
    struct stat etat {};
};
std::optional<FichierRetrouve> retrouver_fichier_servi(const ContexteServeur& contexte, Flux& connexion,
                                                       std::string_view virtuel);

// Remembers a regular file just opened from `virtuel` for the connection's next requests
// when it lies directly in its folder under a plain name (else the descriptor stays the
// caller's); gives the descriptor to serve it by, owned by the memory when remembered.
int garder_fichier_servi(Flux& connexion, std::string_view virtuel, std::string_view nom, Descripteur& fd,
                         const struct stat& etat);

} // namespace zizuze::ecrans
