// The window's pictures in X11 shared memory (MIT-SHM), two of them drawn in
// turn: a picture is sent to the server and the next one drawn into the
// other, so that the window never waits for the server to have read one
// (SDL's own window surface waits for that after every update: a round trip
// a frame). Used where SDL's window is an X11 window whose pixels are 32-bit
// XRGB; elsewhere the window draws into SDL's surface.
#pragma once

#include <cstdint>
#include <memory>

struct SDL_Window;

namespace host {

class X11Pictures {
public:
    // nullptr where the window is not an X11 window with shared memory and
    // 32-bit XRGB pixels.
    static std::unique_ptr<X11Pictures> open(SDL_Window* window);
    ~X11Pictures();
    X11Pictures(const X11Pictures&) = delete;
    X11Pictures& operator=(const X11Pictures&) = delete;

    // Pictures of w x h (the window's size); made again when that changes,
    // which the caller sees as changed(). False when none can be made.
    bool size(int w, int h);
    int width() const { return w_; }
    int height() const { return h_; }
    // The picture to draw next: index 0 or 1, its pixels and bytes a row. The
    // server is done with it when pixels() returns (it has to wait only when
    // the server is a frame behind).
    int next() const { return next_; }
    std::uint32_t* pixels();
    int pitch() const { return pitch_; }
    // Since the last call: new pictures (every pixel of both to be drawn).
    bool changed();

    // Sends rows y..y+h-1, x..x+w-1 of the picture drawn to the window; the
    // next picture is the other one (none sent: the same one).
    void show(int x, int y, int w, int h);

    // Reads what the server sent, without waiting: whether nothing but the
    // pictures' completions came (they are taken here), so that SDL has no
    // events of the window's to read.
    bool quiet();

private:
    X11Pictures() = default;
    void release();
    struct Picture;
    void* display_ = nullptr;  // Display*
    unsigned long window_ = 0;
    void* gc_ = nullptr;
    void* visual_ = nullptr;
    int depth_ = 0;
    int completion_ = 0;  // the type of the event that says a picture was read
    std::unique_ptr<Picture> pictures_[2];
    int w_ = 0, h_ = 0, pitch_ = 0, next_ = 0;
    bool changed_ = true;
};

}  // namespace host
