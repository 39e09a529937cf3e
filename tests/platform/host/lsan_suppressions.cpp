// Under the sanitizers: leaks of the system libraries behind SDL are not ours
// (the list of lsan.supp, which the window tests hand to their programs).
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libdbus-1.so\n"
           "leak:libX11.so\n"
           "leak:libSDL2\n"
           "leak:libasound.so\n";
}
