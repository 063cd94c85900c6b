// The temporary copies that a save killed half-way leaves beside a document
// (".~<name>.XXXXXX.zizuze"): the next save of the same document removes them.
#pragma once

#include <cstddef>
#include <filesystem>

namespace zizuze::fichiers {

// Removes, in the document's folder, the regular files of this user named as the temporary
// copies of that document's saves, unless a process (this one included) still has them open.
// Answers how many went.
std::size_t retirer_temporaires_perimes(const std::filesystem::path& document);

} // namespace zizuze::fichiers
