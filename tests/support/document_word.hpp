// Test support: small Word documents made with zip, and their body read back with unzip, as
// another editor would leave them on disk.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace zizuze::test {

// The bytes of a Word document holding one paragraph per text; `travail` is a folder where
// its parts are laid out for zip (nothing of them is left there).
std::string octets_document_word(const std::filesystem::path& travail, const std::vector<std::string>& paragraphes);

// The XML of a Word document's body (word/document.xml); empty when it cannot be read.
std::string corps_document_word(const std::filesystem::path& docx);

} // namespace zizuze::test
