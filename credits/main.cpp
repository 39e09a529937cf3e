// The credits program on the emulated PC.
#include "credits/credits_loop.h"
#include "platform/host/run/run.h"
#include "tools/song/korvex_music.h"

// Hands CreditsProgram to the host's run function as the DOS program to start, together with its
// name, its description, the song and the song's timeline, and returns the result as the process's
// exit status.
int main(int argc, char** argv) {
    return host::run(argc, argv,
                     {"credits",
                      "The credits: a bouncing ball, the credit lines and the words of the song in balls, "
                      "until Escape. Hold Escape briefly: the credits look at the key once a frame, "
                      "and a quick tap can fall between two looks.",
                      credits::CreditsProgram, {kKorvexSong, kKorvexSong_size}, {},
                      {kKorvexSongTimeline, kKorvexSongTimeline_size}});
}
