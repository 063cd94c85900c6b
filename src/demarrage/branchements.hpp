// The hooks through which the lower modules reach the modules start-up puts above them: the
// archive requests among launch arguments, the main window's building with its status-bar
// icon, its return once a quit choice closed it. Filled once at start, before the loop.
#pragma once

namespace zizuze::demarrage {

void brancher_modules();

} // namespace zizuze::demarrage
