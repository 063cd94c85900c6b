#include "mon_pc/question_appairage.hpp"

#include <array>

#include <fmt/format.h>

#include "coquille/texte_dialogue.hpp"

namespace zizuze::mon_pc {

namespace {

struct Textes {
    std::string_view langue;
    std::string_view titre;
    std::string_view demande;
    std::string_view nom;         // {} the phone's name, quoted
    std::string_view sans_nom;    // the whole line when the phone gives none
    std::string_view identifiant; // {} the phone's identifier
    std::string_view conseil;
    std::string_view autoriser, refuser;
};

constexpr std::array<Textes, 5> TEXTES{{
    {"fr", "Associer un téléphone", "Un téléphone demande l'accès aux dossiers que tu partages sur ce PC.",
     "Nom donné par le téléphone : « {} »", "Nom donné par le téléphone : aucun",
     "Identifiant donné par le téléphone : {}",
     "Ces détails viennent du téléphone lui-même et ne sont pas vérifiés. N'autorise que si tu viens de lancer "
     "l'association depuis ton téléphone. L'autoriser ?",
     "Autoriser", "Refuser"},
    {"en", "Pair a phone", "A phone is asking for access to the folders you share on this PC.",
     "Name given by the phone: \u201c{}\u201d", "Name given by the phone: none", "ID given by the phone: {}",
     "These details come from the phone itself and are not verified. Only allow it if you have just started "
     "pairing from your phone. Allow it?",
     "Allow", "Deny"},
    {"es", "Vincular un teléfono", "Un teléfono pide acceso a las carpetas que compartes en este PC.",
     "Nombre dado por el teléfono: «{}»", "Nombre dado por el teléfono: ninguno",
     "Identificador dado por el teléfono: {}",
     "Estos datos vienen del propio teléfono y no se han verificado. Autoriza solo si acabas de iniciar la "
     "vinculación desde tu teléfono. ¿Autorizarlo?",
     "Autorizar", "Rechazar"},
    {"de", "Telefon koppeln", "Ein Telefon möchte auf die Ordner zugreifen, die du auf diesem PC freigibst.",
     "Vom Telefon angegebener Name: \u201e{}\u201c", "Vom Telefon angegebener Name: keiner",
     "Vom Telefon angegebene Kennung: {}",
     "Diese Angaben stammen vom Telefon selbst und sind nicht geprüft. Erlaube es nur, wenn du die Kopplung "
     "gerade auf deinem Telefon gestartet hast. Erlauben?",
     "Erlauben", "Ablehnen"},
    {"it", "Associa un telefono", "Un telefono chiede di accedere alle cartelle che condividi su questo PC.",
     "Nome dato dal telefono: «{}»", "Nome dato dal telefono: nessuno", "Identificativo dato dal telefono: {}",
     "Questi dati provengono dal telefono stesso e non sono verificati. Autorizza solo se hai appena avviato "
     "l'associazione dal tuo telefono. Autorizzarlo?",
     "Autorizza", "Rifiuta"},
}};

const Textes& textes(std::string_view langue)
{
    for (const auto& t : TEXTES)
        if (t.langue == langue)
            return t;
    return TEXTES[1];
}

// New pairings wait on this answer: nobody there means no.
constexpr std::chrono::minutes DELAI_QUESTION_APPAIRAGE{3};

} // namespace

cadre::DemandeDialogue question_appairage(const DemandeAppairage& demande, std::string_view langue)
{
    const Textes& t = textes(langue);
    const std::string nom = coquille::texte_pour_dialogue(demande.nom, 60);
    const std::string identifiant = coquille::texte_pour_dialogue(demande.identifiant, 64);
    cadre::DemandeDialogue d;
    d.sorte = cadre::DemandeDialogue::Sorte::confirmation;
    d.niveau = cadre::DemandeDialogue::Niveau::avertissement;
    d.titre = t.titre;
    d.texte = fmt::format("{}\n\n{}\n{}\n\n{}", t.demande,
                          demande.nom_donne ? fmt::format(fmt::runtime(t.nom), nom) : std::string(t.sans_nom),
                          fmt::format(fmt::runtime(t.identifiant), identifiant), t.conseil);
    d.bouton_ok = t.autoriser;
    d.bouton_annuler = t.refuser;
    d.defaut_annuler = true; // a consent: refusing is its default
    d.fenetre = "main";
    d.sans_reponse = DELAI_QUESTION_APPAIRAGE;
    return d;
}

} // namespace zizuze::mon_pc
