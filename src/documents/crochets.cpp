#include "documents/crochets.hpp"

namespace zizuze::documents {

CrochetsDocuments& crochets_documents()
{
    // Never destroyed: a quit or update thread may still call a hook while static objects
    // are torn down at exit.
    static auto* const crochets = new CrochetsDocuments;
    return *crochets;
}

} // namespace zizuze::documents
