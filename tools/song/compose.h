// Our own song for the demo, composed in code with samples synthesised here:
// 48 order positions of one bar each (16 rows, 1.92 s at speed 6, tempo 125),
// a beat, a bass line, a lead and arpeggios. The sync mark (effect 8, 01h)
// falls on the first row of position 2, 3.84 s after the music starts.
#pragma once

#include "tools/song/mod_writer.h"

namespace song {

Module composeSong();

}  // namespace song
