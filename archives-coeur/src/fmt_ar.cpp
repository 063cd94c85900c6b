// The ar reader is not built in yet: its kind opens as NonPrisEnCharge. Replace this file's
// body with the reader (see format.hpp for the contract).
#include "archives_coeur/format.hpp"

namespace zizuze::archives {

const LecteurFormat* lecteur_ar() { return nullptr; }

} // namespace zizuze::archives
