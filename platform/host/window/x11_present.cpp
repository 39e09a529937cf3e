#include "platform/host/window/x11_present.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

namespace host {

namespace {

Display* dpy(void* p) { return static_cast<Display*>(p); }

// The server's answer to a request sent under an error trap (Xlib would end
// the process on an error otherwise).
bool refused = false;
int trapError(Display*, XErrorEvent*) {
    refused = true;
    return 0;
}

}  // namespace

struct X11Pictures::Picture {
    XShmSegmentInfo shm{};
    XImage* image = nullptr;
    bool attached = false;
    unsigned long serial = 0;  // of the last request that sent it; 0: never sent
};

std::unique_ptr<X11Pictures> X11Pictures::open(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return nullptr;
    Display* display = info.info.x11.display;
    int major = 0, minor = 0;
    Bool sharedPixmaps = False;
    if (!display || !XShmQueryVersion(display, &major, &minor, &sharedPixmaps)) return nullptr;
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, info.info.x11.window, &attributes) || !attributes.visual) return nullptr;
    // The scaler's pixels as they are: 32-bit words of 0x00RRGGBB.
    const Visual* v = attributes.visual;
    if (attributes.depth != 24 || v->red_mask != 0xFF0000 || v->green_mask != 0xFF00 || v->blue_mask != 0xFF)
        return nullptr;
    std::unique_ptr<X11Pictures> p(new X11Pictures());
    p->display_ = display;
    p->window_ = info.info.x11.window;
    p->visual_ = attributes.visual;
    p->depth_ = attributes.depth;
    p->gc_ = XCreateGC(display, p->window_, 0, nullptr);
    if (!p->gc_) return nullptr;
    p->completion_ = XShmGetEventBase(display) + ShmCompletion;
    return p;
}

X11Pictures::~X11Pictures() {
    release();
    if (gc_) XFreeGC(dpy(display_), static_cast<GC>(gc_));
}

void X11Pictures::release() {
    bool detached = false;
    for (auto& p : pictures_) {
        if (!p) continue;
        if (p->attached) {
            XShmDetach(dpy(display_), &p->shm);
            detached = true;
        }
    }
    // The server lets go of the memory before it is unmapped here.
    if (detached) XSync(dpy(display_), False);
    for (auto& p : pictures_) {
        if (!p) continue;
        if (p->image) {
            p->image->data = nullptr;  // the shared memory is not Xlib's to free
            XDestroyImage(p->image);
        }
        if (p->shm.shmaddr && p->shm.shmaddr != reinterpret_cast<char*>(-1)) shmdt(p->shm.shmaddr);
        p.reset();
    }
    w_ = h_ = pitch_ = 0;
}

bool X11Pictures::size(int w, int h) {
    if (w == w_ && h == h_ && pictures_[0]) return true;
    release();
    if (w <= 0 || h <= 0) return false;
    Display* d = dpy(display_);
    for (auto& p : pictures_) {
        p = std::make_unique<Picture>();
        p->image = XShmCreateImage(d, static_cast<Visual*>(visual_), unsigned(depth_), ZPixmap, nullptr, &p->shm,
                                   unsigned(w), unsigned(h));
        const std::uint32_t probe = 1;
        const bool littleEndian = *reinterpret_cast<const std::uint8_t*>(&probe) == 1;
        if (!p->image || p->image->bits_per_pixel != 32 || (p->image->byte_order == LSBFirst) != littleEndian ||
            p->image->bytes_per_line % 4 != 0) {
            release();
            return false;
        }
        p->shm.shmid = shmget(IPC_PRIVATE, std::size_t(p->image->bytes_per_line) * unsigned(h), IPC_CREAT | 0600);
        if (p->shm.shmid < 0) {
            release();
            return false;
        }
        p->shm.shmaddr = static_cast<char*>(shmat(p->shm.shmid, nullptr, 0));
        if (p->shm.shmaddr == reinterpret_cast<char*>(-1)) {
            shmctl(p->shm.shmid, IPC_RMID, nullptr);
            release();
            return false;
        }
        p->image->data = p->shm.shmaddr;
        p->shm.readOnly = True;
        // A server on another machine, or one that may not map the memory, refuses it.
        refused = false;
        XErrorHandler before = XSetErrorHandler(trapError);
        XShmAttach(d, &p->shm);
        XSync(d, False);
        XSetErrorHandler(before);
        shmctl(p->shm.shmid, IPC_RMID, nullptr);  // gone once both sides let go
        if (refused) {
            release();
            return false;
        }
        p->attached = true;
    }
    w_ = w;
    h_ = h;
    pitch_ = pictures_[0]->image->bytes_per_line;
    next_ = 0;
    changed_ = true;
    return true;
}

bool X11Pictures::changed() {
    const bool c = changed_;
    changed_ = false;
    return c;
}

std::uint32_t* X11Pictures::pixels() {
    Picture& p = *pictures_[next_];
    Display* d = dpy(display_);
    // The server has read the picture once it has dealt with the request that
    // sent it: its completion event (or any later answer) says so. It has come
    // by now unless the server is a frame behind.
    if (p.serial && LastKnownRequestProcessed(d) < p.serial) {
        XEventsQueued(d, QueuedAfterReading);
        if (LastKnownRequestProcessed(d) < p.serial) XSync(d, False);
    }
    return reinterpret_cast<std::uint32_t*>(p.image->data);
}

bool X11Pictures::quiet() {
    Display* d = dpy(display_);
    XEventsQueued(d, QueuedAfterReading);
    while (XEventsQueued(d, QueuedAlready) > 0) {
        XEvent e;
        XPeekEvent(d, &e);
        if (e.type != completion_) return false;
        XNextEvent(d, &e);
    }
    return true;
}

void X11Pictures::show(int x, int y, int w, int h) {
    if (w <= 0 || h <= 0) return;
    Picture& p = *pictures_[next_];
    Display* d = dpy(display_);
    // With a completion event: reading it (with the window's events) tells
    // that the server is done with the picture.
    XShmPutImage(d, window_, static_cast<GC>(gc_), p.image, x, y, x, y, unsigned(w), unsigned(h), True);
    p.serial = NextRequest(d) - 1;
    XFlush(d);
    next_ ^= 1;
}

}  // namespace host
