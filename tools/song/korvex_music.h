// The demo's song as module bytes, built in at build time.
#pragma once

#include <cstddef>

extern const unsigned char kKorvexSong[];
extern const std::size_t kKorvexSong_size;
// Its ticks played for nobody, made by libxmp at build time (ModuleSong::keepTimeline).
extern const unsigned char kKorvexSongTimeline[];
extern const std::size_t kKorvexSongTimeline_size;
