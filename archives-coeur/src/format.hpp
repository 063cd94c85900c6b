// Format readers: how a format plugs into opening, listing and extraction.
//
// Every format but RAR is read from one seekable stream over the archive's pieces (the
// pieces joined, behind a 256 KiB buffer: ouvrir_volumes). A format supplies one object
// implementing LecteurFormat, returned by its function below (fmt_<name>.cpp); a function
// that answers nullptr means the format is not built in, and the engine answers
// NonPrisEnCharge for it.
//
// The contract, which keeps listing and extraction numbering the same entries:
//  - lister: appends to liste.entrees one EntreeArchive per entry, in archive order, with
//    `index` = its position (0, 1, ...), `executable` and `piege` empty (the risk pass fills
//    them afterwards), and may set liste.commentaire, noms_chiffres, solide, doublons,
//    recuperation. The stream starts at position 0. liste.format, volumes, mdp, taille and
//    volume_suivant are already set. Failures are ErreurArchive values (never exceptions,
//    never a crash, whatever the bytes); never trust a declared size or count to allocate.
//  - extraire: walks the archive opened again from liste.volumes (ouvrir_volumes), with what
//    the listing kept in liste.etat_format when the pieces are unchanged, and, for
//    each entry in the selection (est_selectionne), calls copier_entree with the listing's
//    record liste.entrees[i] and a reader over the content (wrap it in LecteurTroncature
//    so a short stream reads as Tronquee). An entry that fails before any byte is reported
//    with signaler_echec_entree. Call verifier_pause_annulation before each entry or block.
//    An error returned by copier_entree/signaler_echec_entree from the receiver ends the
//    walk; per-entry errors that the receiver accepted do not. Stop early once past the
//    highest selected index when the format allows it.
//  - Entries that the listing does not count must not be counted by the walk either.
//  - Cancellation travels through readers as erreur_annulation() and comes back as Annule.
//
// A format that needs more libraries adds archives-coeur/<name>.cmake, which the engine's
// CMakeLists.txt includes once the archives_coeur target exists.
//
// RAR is listed from its path (UnRAR opens the volumes itself): its `lister` receives an
// empty stream and reads liste.chemin (the first volume); it sets liste.volumes, taille and
// the flags itself, and its `extraire` reads liste.chemin too.
#pragma once

#include "archives_coeur/base/controle.hpp"
#include "archives_coeur/base/erreur.hpp"
#include "archives_coeur/base/flux.hpp"
#include "archives_coeur/modele.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace zizuze::archives {

// What a format's listing may keep for its extraction (ListeArchive::etat_format), so that
// the extraction does not read it all again. The extraction must check that it still
// describes the pieces as they are now, and read them again when it does not.
class EtatFormat {
public:
    virtual ~EtatFormat() = default;
};

class LecteurFormat {
public:
    virtual ~LecteurFormat() = default;
    virtual Resultat lister(ListeArchive& liste, Flux& flux) const = 0;
    virtual Resultat extraire(const ListeArchive& liste, const Selection& selection,
                              RecepteurEntrees& recepteur, ControleTache& controle) const = 0;
};

// The reader of a kind (tar kinds 3 to 11 share the tar family's), or nullptr.
const LecteurFormat* lecteur_format(FormatArchive format);

// One function per format, each defined in its own fmt_<name>.cpp.
const LecteurFormat* lecteur_zip();
const LecteurFormat* lecteur_7z();
const LecteurFormat* lecteur_rar();
const LecteurFormat* lecteur_tar();   // kinds 3 to 11
const LecteurFormat* lecteur_iso();
const LecteurFormat* lecteur_cab();
const LecteurFormat* lecteur_lzh();
const LecteurFormat* lecteur_ar();
const LecteurFormat* lecteur_cpio();

} // namespace zizuze::archives
