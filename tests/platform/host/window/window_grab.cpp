// The picture in a window, as the X server holds it, for window_picture_test.sh.
//   window_grab grab NAME MS... DIR   waits until a window whose name holds NAME is
//       mapped, then at each MS milliseconds after that writes its pixels to
//       DIR/grab-I.rgb (RGB bytes, row by row) and prints "I MS_AFTER_MAP W H"
//   window_grab same FILE.rgb W H PNG...   prints the first PNG (8-bit RGB) with
//       the same pixels, or nothing
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <png.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

// Searches the window tree depth first, testing a window's own title before its children. A title
// only has to contain the name, and the window must be viewable: one that matches but is not yet
// mapped is passed over, so grab can call this again until it appears. Returns 0 when nothing
// matches.
Window find(Display* d, Window w, const std::string& name) {
    char* title = nullptr;
    if (XFetchName(d, w, &title) && title) {
        const bool match = std::strstr(title, name.c_str()) != nullptr;
        XFree(title);
        XWindowAttributes a;
        if (match && XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable) return w;
    }
    Window root, parent, *kids = nullptr;
    unsigned n = 0;
    if (!XQueryTree(d, w, &root, &parent, &kids, &n)) return 0;
    Window found = 0;
    for (unsigned i = 0; i < n && !found; ++i) found = find(d, kids[i], name);
    // The child list belongs to the caller and may be null when there are no children.
    if (kids) XFree(kids);
    return found;
}

int grab(int argc, char** argv) {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return std::fprintf(stderr, "window_grab: no display\n"), 2;
    const std::string name = argv[2], dir = argv[argc - 1];
    Window w = 0;
    // Up to 10000 tries with 2 ms sleeps between them, so at least 20 seconds pass before giving
    // up.
    for (int i = 0; i < 10000 && !w; ++i) {
        w = find(d, DefaultRootWindow(d), name);
        if (!w) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (!w) return std::fprintf(stderr, "window_grab: no window named %s\n", name.c_str()), 2;
    const auto mapped = std::chrono::steady_clock::now();
    for (int i = 3; i < argc - 1; ++i) {
        // Each time counts from the same start, so the cost of one grab does not push back the
        // next: 100 and 200 mean 100 ms and 200 ms after the window was found. A time already past
        // does not wait.
        std::this_thread::sleep_until(mapped + std::chrono::milliseconds(std::atoi(argv[i])));
        XWindowAttributes a;
        if (!XGetWindowAttributes(d, w, &a)) return 2;
        XImage* image = XGetImage(d, w, 0, 0, unsigned(a.width), unsigned(a.height), AllPlanes, ZPixmap);
        // Taken after the pixels have been fetched, so the printed time includes the fetch and can
        // exceed the one asked for.
        const auto at = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - mapped);
        if (!image) return std::fprintf(stderr, "window_grab: the window's pixels cannot be read\n"), 2;
        std::vector<unsigned char> rgb;
        rgb.reserve(std::size_t(a.width) * a.height * 3);
        for (int y = 0; y < a.height; ++y)
            for (int x = 0; x < a.width; ++x) {
                // Takes red from bits 16-23, green from 8-15 and blue from 0-7; the casts drop the
                // higher bits.
                const unsigned long p = XGetPixel(image, x, y);
                rgb.insert(rgb.end(), {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8),
                                       static_cast<unsigned char>(p)});
            }
        XDestroyImage(image);
        std::ofstream(dir + "/grab-" + std::to_string(i - 3) + ".rgb", std::ios::binary)
            .write(reinterpret_cast<const char*>(rgb.data()), std::streamsize(rgb.size()));
        std::printf("%d %lld %d %d\n", i - 3, static_cast<long long>(at.count()), a.width, a.height);
    }
    XCloseDisplay(d);
    return 0;
}

// Fails unless the PNG is exactly w by h. The format is set after the header is read and before
// the size is computed, so libpng converts to three packed bytes a pixel, the layout grab writes.
bool pngRgb(const char* path, int w, int h, std::vector<unsigned char>& out) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path)) return false;
    image.format = PNG_FORMAT_RGB;
    if (int(image.width) != w || int(image.height) != h) {
        // Needed on this early return because png_image_finish_read, which otherwise releases the
        // reader, is not reached.
        png_image_free(&image);
        return false;
    }
    out.assign(PNG_IMAGE_SIZE(image), 0);
    return png_image_finish_read(&image, nullptr, out.data(), 0, nullptr) != 0;
}

// The exit status is 0 with or without a match, so only the printed path tells them apart.
int same(int argc, char** argv) {
    std::ifstream f(argv[2], std::ios::binary);
    const std::vector<unsigned char> grabbed((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const int w = std::atoi(argv[3]), h = std::atoi(argv[4]);
    std::vector<unsigned char> shot;
    for (int i = 5; i < argc; ++i)
        if (pngRgb(argv[i], w, h, shot) && shot == grabbed) {
            std::printf("%s\n", argv[i]);
            break;
        }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 5 && std::strcmp(argv[1], "grab") == 0) return grab(argc, argv);
    if (argc >= 5 && std::strcmp(argv[1], "same") == 0) return same(argc, argv);
    std::fprintf(stderr, "usage: window_grab grab NAME MS... DIR | window_grab same FILE.rgb W H PNG...\n");
    return 2;
}
