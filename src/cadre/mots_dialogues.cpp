#include "cadre/mots_dialogues.hpp"

#include <array>

namespace zizuze::cadre {

namespace {

struct Mots {
    std::string_view langue;
    MotsDialogue mots;
};

constexpr std::array<Mots, 5> MOTS{{
    {"fr", {"OK", "Annuler", "Ouvrir", "Choisir un dossier", "Enregistrer sous"}},
    {"en", {"OK", "Cancel", "Open", "Choose a Folder", "Save As"}},
    {"es", {"Aceptar", "Cancelar", "Abrir", "Elegir una carpeta", "Guardar como"}},
    {"de", {"OK", "Abbrechen", "Öffnen", "Ordner auswählen", "Speichern unter"}},
    {"it", {"OK", "Annulla", "Apri", "Scegli una cartella", "Salva con nome"}},
}};

} // namespace

const MotsDialogue& mots_dialogue(std::string_view langue)
{
    for (const auto& m : MOTS)
        if (m.langue == langue)
            return m.mots;
    return MOTS[1].mots;
}

} // namespace zizuze::cadre
