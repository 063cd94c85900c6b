// The command through which a page has its PDF printed.
#pragma once

#include "cadre/ipc.hpp"

namespace zizuze::impression {

// Asynchronous. Body: the PDF bytes; header "x-brenza-nom": the document's name
// (percent-encoded). Answers null once the print dialog is up, or an error text.
void imprimer_pdf(cadre::Appel& appel);

} // namespace zizuze::impression
