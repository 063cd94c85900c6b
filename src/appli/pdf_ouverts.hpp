// PdfOuverts: documents handed to the program, waiting for the page of their window to take
// them (first in, first out).
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "cadre/application.hpp"
#include "fichiers/emballage.hpp"
#include "plateforme/verrou.hpp"

namespace zizuze::appli {

struct DocumentOuvert {
    std::string nom;
    std::vector<std::uint8_t> octets;
    std::vector<std::uint8_t> complement; // third field, read by prendre_pdf_ouvert only
};

struct PdfOuverts {
    plateforme::Verrou<std::deque<DocumentOuvert>> file;
};

// Takes every waiting document (name, third field as the token, content); handed to the PDF
// module at start.
std::vector<fichiers::FichierEmballe> prendre_pdf_ouverts(const cadre::Application& appli);

} // namespace zizuze::appli
