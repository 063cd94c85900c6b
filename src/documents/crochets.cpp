#include "documents/crochets.hpp"

#include "cadre/interfaces.hpp"

namespace zizuze::documents {

namespace {

const cadre::InterfaceAttendue attendue{"documents::CrochetsDocuments"};

CrochetsDocuments& table()
{
    // Never destroyed: a quit or update thread may still call a hook while static objects
    // are torn down at exit.
    static auto* const crochets = new CrochetsDocuments;
    return *crochets;
}

} // namespace

void installer_crochets_documents(CrochetsDocuments crochets)
{
    cadre::interface_remise("documents::CrochetsDocuments",
                            {{"sequence_fermeture", static_cast<bool>(crochets.sequence_fermeture)}});
    table() = std::move(crochets);
}

const CrochetsDocuments& crochets_documents()
{
    return table();
}

} // namespace zizuze::documents
