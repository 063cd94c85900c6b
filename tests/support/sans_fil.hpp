// Test support: code run where no thread can start, as when the user's process limit is
// reached.
#pragma once

#include <functional>

namespace zizuze::test {

// Runs `corps` in a forked child that became the unprivileged user nobody held to one
// process. The child's exit status: what `corps` returned; 3 when it could not drop its
// rights, 4 when a thread could still start, 8 when `corps` threw (it would have ended a
// worker); 128 + the signal when it died by one.
int statut_sans_fil(const std::function<int()>& corps);

} // namespace zizuze::test
