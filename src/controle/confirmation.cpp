#include "controle/confirmation.hpp"

#include <array>

#include <fmt/format.h>

#include "coquille/texte_dialogue.hpp"

namespace zizuze::controle {

namespace {

struct Textes {
    const char* langue;
    const char* titre;
    const char* page_inconnue; // the asker when the page is not known
    const char* page;          // {} the page's address
    const char* demande;       // follows the asker
    const char* message;       // {} the caller's text
    const char* conseil;
    const char* accepter;
    const char* refuser;
};

constexpr std::array<Textes, 5> TEXTES{{
    {"fr", "Prise en main à distance", "La page de l'appel", "La page {}",
     " demande à prendre la main sur cet ordinateur (souris et clavier).", "Message de l'appel : « {} »",
     "N'accepte que si tu sais qui t'appelle. Tu pourras reprendre la main à tout moment en bougeant la "
     "souris ou en tapant au clavier.",
     "Accepter", "Refuser"},
    {"en", "Remote control", "The page of the call", "The page {}",
     " asks to take control of this computer (mouse and keyboard).", "Message from the call: \u201c{}\u201d",
     "Only accept if you know who is calling you. You can take back control at any time by moving the mouse or "
     "typing on the keyboard.",
     "Accept", "Decline"},
    {"es", "Control remoto", "La página de la llamada", "La página {}",
     " pide tomar el control de este ordenador (ratón y teclado).", "Mensaje de la llamada: «{}»",
     "Acepta solo si sabes quién te llama. Podrás recuperar el control en cualquier momento moviendo el ratón o "
     "pulsando una tecla.",
     "Aceptar", "Rechazar"},
    {"de", "Fernsteuerung", "Die Seite des Anrufs", "Die Seite {}",
     " möchte diesen Computer steuern (Maus und Tastatur).", "Nachricht des Anrufs: \u201e{}\u201c",
     "Nimm nur an, wenn du weißt, wer dich anruft. Du kannst die Steuerung jederzeit zurücknehmen, indem du die "
     "Maus bewegst oder eine Taste drückst.",
     "Annehmen", "Ablehnen"},
    {"it", "Controllo remoto", "La pagina della chiamata", "La pagina {}",
     " chiede di prendere il controllo di questo computer (mouse e tastiera).", "Messaggio della chiamata: «{}»",
     "Accetta solo se sai chi ti sta chiamando. Potrai riprendere il controllo in qualsiasi momento muovendo il "
     "mouse o premendo un tasto.",
     "Accetta", "Rifiuta"},
}};

const Textes& textes(std::string_view langue)
{
    for (const auto& t : TEXTES)
        if (langue == t.langue)
            return t;
    return TEXTES[1];
}

} // namespace

TexteConfirmation texte_confirmation(std::string_view langue, const std::string& origine, const std::string& message)
{
    const Textes& t = textes(langue);
    TexteConfirmation r;
    r.titre = t.titre;
    r.texte = origine.empty() ? std::string(t.page_inconnue) : fmt::format(fmt::runtime(t.page), origine);
    r.texte += t.demande;
    if (!message.empty())
        r.texte += "\n" + fmt::format(fmt::runtime(t.message), message);
    r.texte += "\n";
    r.texte += t.conseil;
    r.accepter = t.accepter;
    r.refuser = t.refuser;
    return r;
}

cadre::DemandeDialogue question_confirmation(std::string_view langue, std::string_view origine,
                                             std::string_view message)
{
    // The page's address and message are outside words: nothing in them may reorder the question.
    auto t = texte_confirmation(langue, coquille::texte_pour_dialogue(origine, 200),
                                coquille::texte_pour_dialogue(message, 120));
    cadre::DemandeDialogue d;
    d.sorte = cadre::DemandeDialogue::Sorte::confirmation;
    d.niveau = cadre::DemandeDialogue::Niveau::avertissement;
    d.titre = std::move(t.titre);
    d.texte = std::move(t.texte);
    d.bouton_ok = std::move(t.accepter);
    d.bouton_annuler = std::move(t.refuser);
    d.defaut_annuler = true;
    d.fenetre = "main";
    return d;
}

} // namespace zizuze::controle
