#include "support/document_word.hpp"

#include "support/environnement.hpp"

#include <gtest/gtest.h>

namespace fs = std::filesystem;

namespace zizuze::test {

std::string octets_document_word(const fs::path& travail, const std::vector<std::string>& paragraphes)
{
    const fs::path parts = travail / ".parts-word";
    fs::remove_all(parts);
    fs::create_directories(parts / "_rels");
    fs::create_directories(parts / "word");
    ecrire_fichier(parts / "[Content_Types].xml",
                   R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                   R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">)"
                   R"(<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>)"
                   R"(<Default Extension="xml" ContentType="application/xml"/>)"
                   R"(<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>)"
                   R"(</Types>)");
    ecrire_fichier(parts / "_rels/.rels",
                   R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                   R"(<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">)"
                   R"(<Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/>)"
                   R"(</Relationships>)");
    std::string corps;
    for (const auto& p : paragraphes)
        corps += "<w:p><w:r><w:t>" + p + "</w:t></w:r></w:p>";
    ecrire_fichier(parts / "word/document.xml",
                   R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)"
                   R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">)"
                   "<w:body>" + corps + "</w:body></w:document>");
    const fs::path zip = travail / ".document-word.zip";
    fs::remove(zip);
    auto r = executer({"sh", "-c", "cd \"$0\" && zip -q -X -r \"$1\" '[Content_Types].xml' _rels word",
                       parts.string(), zip.string()});
    EXPECT_EQ(r.code, 0) << r.erreurs;
    std::string octets = lire_fichier(zip);
    fs::remove_all(parts);
    fs::remove(zip);
    return octets;
}

std::string corps_document_word(const fs::path& docx)
{
    auto r = executer({"unzip", "-p", docx.string(), "word/document.xml"});
    return r.code == 0 ? r.sortie : std::string();
}

} // namespace zizuze::test
