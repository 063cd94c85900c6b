// A clock pinned to a date, for the rules that depend on the current year.
#pragma once

#include "mediatheque/noms/noms.hpp"

#include <chrono>

namespace zizuze::test {

inline mediatheque::Horloge horloge_au(std::chrono::year_month_day jour)
{
    return [jour] { return std::chrono::system_clock::time_point(std::chrono::sys_days(jour)); };
}

inline const mediatheque::Horloge& horloge_2026()
{
    using namespace std::chrono;
    static const auto h = horloge_au(2026y / June / 15);
    return h;
}

} // namespace zizuze::test
