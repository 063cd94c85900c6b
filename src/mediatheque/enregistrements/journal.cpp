#include "mediatheque/enregistrements/journal.hpp"

#include <string>
#include <unistd.h>

namespace zizuze::mediatheque {

void journaliser(std::string_view ligne)
{
    // One write per line so that lines of several threads do not interleave.
    std::string s;
    s.reserve(ligne.size() + 1);
    s.append(ligne);
    s += '\n';
    const char* p = s.data();
    std::size_t reste = s.size();
    while (reste > 0) {
        const ssize_t n = ::write(STDERR_FILENO, p, reste);
        if (n <= 0)
            return;
        p += n;
        reste -= static_cast<std::size_t>(n);
    }
}

} // namespace zizuze::mediatheque
