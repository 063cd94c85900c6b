// The two accounts of the sharing tests: the library's owner and a friend.
#pragma once

namespace essai_partage {

inline constexpr const char* PROPRIO = "11111111-2222-3333-4444-555555555555";
inline constexpr const char* AMI = "aaaaaaaa-bbbb-cccc-dddd-eeeeeeeeeeee";

} // namespace essai_partage
