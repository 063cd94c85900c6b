#include "appli/sortes_documents.hpp"

#include "archives/mod/documents_ouverts.hpp"
#include "documents/crochets.hpp"
#include "documents/sortes/descriptions.hpp"
#include "fichiers/enregistrement.hpp"
#include "image/description_image.hpp"
#include "musique/fenetres/description_musique.hpp"
#include "notes_a_part/description_notes.hpp"
#include "notes_a_part/sequence_fermeture.hpp"
#include "office/description_office.hpp"
#include "pdf/description.hpp"
#include "pdf/fenetres.hpp"
#include "texte/description.hpp"
#include "video/description_video.hpp"

namespace zizuze::appli {

namespace {

std::expected<void, std::string> enregistrer_les_sortes()
{
    // One line per kind of document window.
    for (const auto* d : {
             &pdf::description_pdf(),
             &office::description_office(),
             &texte::description_texte(),
             &image::description_image(),
             &video::description_video(),
             &archives::description_archives(),
             &musique::description_musique(),
             &notes_a_part::description_notes(),
         })
        if (auto r = documents::enregistrer_sorte(*d); !r)
            return r;
    documents::installer_crochets_documents({.sequence_fermeture = notes_a_part::sequence_de_fermeture});
    fichiers::installer_rattachement_pdf(pdf::pdf_rattacher_fichier);
    return {};
}

} // namespace

std::expected<void, std::string> brancher_sortes_documents()
{
    static const auto resultat = enregistrer_les_sortes();
    return resultat;
}

} // namespace zizuze::appli
