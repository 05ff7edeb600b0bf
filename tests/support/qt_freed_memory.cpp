// Qt's own libraries are not instrumented: a widget or action they reach
// after it was deleted reads memory the sanitizer keeps intact, and nothing
// is reported. Freed memory is overwritten instead, so such a read crashes
// in the test as it would in the user's hands.
extern "C" const char* __asan_default_options() {
    return "max_free_fill_size=1024";
}
