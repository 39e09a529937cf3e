/*
 * Hands IntroMain to the host runner with the song, its timeline and the two picture names, and
 * returns the runner's result as exit status.
 */
#include "intro/intro.h"
#include "platform/host/run/run.h"
#include "tools/song/korvex_music.h"

int main(int argc, char** argv) {
    return host::run(argc, argv,
                     {"intro", "The intro: two pictures in 360x480, rolling bars, a plasma, a pen-drawn figure.",
                      intro::IntroMain, {kKorvexSong, kKorvexSong_size},
                      {intro::kFirstPicture, intro::kSecondPicture},
                      {kKorvexSongTimeline, kKorvexSongTimeline_size}});
}
