// The pilot's gestures on a Wayland desktop: a RemoteDesktop portal session (pointer and
// keyboard) that also carries the screens, opened when a remote control is armed. The user
// closing that session counts as taking control back.
#pragma once

#include <string>

#include "controle/entree.hpp"

namespace zizuze::controle {

enum class SaisiePortail { ouverte, absente, refusee, impossible };

// Opens the session for a newly armed control (the portal's own dialog asks the user unless
// its restore token spares it), on one window when `fenetre`. `absente`: this desktop has no
// such portal (none, or one that cannot make its sessions here), and gestures cannot be sent;
// `refusee`: the user or the portal said no; `impossible`: PipeWire cannot carry the screens
// (checked before the user is asked). `raison` says why.
SaisiePortail ouvrir_saisie_portail(std::string& raison, bool fenetre);

// Posts an accepted gesture, positions resolved against the zone; false without a session.
// `hors_disposition` receives the characters sent that the keyboard layout cannot type (the
// compositor's own keymap has no key for their keysym, and it drops them), every time.
bool injecter_entree_portail(const EntreePilote& e, const Rect& zone, std::u32string& hors_disposition);

// End of a control: buttons and keys still held are released, the session is closed.
void fermer_saisie_portail();

// Key codes the portal takes (Linux input codes) for the named keys; 0 for none.
int code_touche_portail(const ToucheNommee& t);

} // namespace zizuze::controle
