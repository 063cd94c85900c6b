#include "notes_a_part/description_notes.hpp"

#include "notes_a_part/etat.hpp"

namespace zizuze::notes_a_part {

namespace {

constexpr documents::DescriptionSorte DESCRIPTION{
    // "note-" and the note's identifier; closed with the session.
    .labels = {.sorte = "note", .prefixe = PREFIXE_LABEL, .suite_valide = note_id_valide, .fin_de_session = true},
    // The notes file keeps them: they come back with it, not with the documents.
    .gardee_par_son_module = true,
    .cachee_comme_fermee = true,
};

} // namespace

const documents::DescriptionSorte& description_notes()
{
    return DESCRIPTION;
}

} // namespace zizuze::notes_a_part
