// What a kept-alive connection remembers between its requests: the profile ticket it last
// proved, the descriptor of the shared folder it last read from and of the file it last
// served, and the room of its last request and answer. Each is used again only while it
// gives what doing the work again would give.
#pragma once

#include <sys/types.h>
#include <time.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "ecrans/garde.hpp"
#include "ecrans/http/flux.hpp"
#include "ecrans/http/requete.hpp"
#include "ecrans/serveur/partage_ouvert.hpp"

namespace zizuze::ecrans {

// A ticket whose signature and form were proven; its time window is checked again at
// each use, and the key must still be accepted.
struct BilletProuve {
    std::string texte;                    // the ticket, byte for byte
    std::array<std::uint8_t, 32> cle{};   // the key that proved it
    Profil profil;
    std::int64_t emis = 0;
    std::int64_t expire = 0;
};

// A served folder opened by path, used again while that path still leads to the same
// directory (same device and inode).
struct DossierOuvert {
    std::string nom;
    std::string chemin;
    Descripteur fd;
    dev_t peripherique = 0;
    ino_t inode = 0;
};

// A file served from directly inside a shared folder, used again while the folder as its
// path gives it now still holds, under that name, this very file (same device, inode and
// change time: not replaced, linked, moved or given other rights since it was opened).
struct FichierOuvert {
    std::string virtuel; // as the identifier table gave it
    std::string nom;     // the name as listings show it
    std::string entree;  // the name inside the folder
    Descripteur fd;
    dev_t peripherique = 0;
    ino_t inode = 0;
    timespec changement{};
};

struct MemoireRequetes final : MemoireConnexion {
    std::optional<BilletProuve> billet;
    std::optional<DossierOuvert> dossier;
    bool dossier_demande = false; // a folder was opened for an earlier request
    std::optional<FichierOuvert> fichier;
    RequeteLue requete; // parsed anew at each request, its strings' room kept
    std::string sortie; // a small answer's head and body, room kept
};

// The memory of the stream's connection, made at first use.
inline MemoireRequetes& memoire_requetes(Flux& flux)
{
    auto& m = flux.memoire_connexion();
    if (auto* deja = dynamic_cast<MemoireRequetes*>(m.get()))
        return *deja;
    m = std::make_unique<MemoireRequetes>();
    return static_cast<MemoireRequetes&>(*m);
}

} // namespace zizuze::ecrans
