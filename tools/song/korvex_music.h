// The demo's song as module bytes, built in at build time.
#pragma once

#include <cstddef>

extern const unsigned char kKorvexSong[];
extern const std::size_t kKorvexSong_size;
