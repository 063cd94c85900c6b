// An optional value as JSON: the value itself, or null.
#pragma once

#include <nlohmann/json.hpp>

#include <optional>

namespace zizuze::mediatheque {

template <class T>
nlohmann::json ou_nul(const std::optional<T>& v)
{
    return v ? nlohmann::json(*v) : nlohmann::json();
}

} // namespace zizuze::mediatheque
