// Hands the player what it reads of the video windows: the file each window is bound to (the
// windows' table) and the check of a file as a video.
#pragma once

namespace zizuze::video {

// Called once at start-up, before the first video window.
void brancher_lecteur();

} // namespace zizuze::video
