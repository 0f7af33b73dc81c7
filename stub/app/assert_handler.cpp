// The handler of a failed assertion, for the stub's static link on Linux.
//
// The C library's start-up code contains internal assertions, so its own
// handler (__assert_fail) is linked into every static program. That handler
// formats its message with the library's wide-character printf, which brings
// the formatted-output, gettext, locale and iconv machinery into the link:
// well over 100 KB that every self-extractor would carry for a message that
// is never shown. A definition in the program itself is found first, so the
// library's member is not linked. It says the same (program, place,
// function, the failed condition) with plain writes to standard error and
// stops the program as the library's handler does.
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

void WriteText(const char* text) {
    if (!text) return;
    std::size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = ::write(2, text, left);
        if (n <= 0) return;
        text += n;
        left -= static_cast<std::size_t>(n);
    }
}

} // namespace

extern "C" [[noreturn]] void __assert_fail(const char* assertion, const char* file,
                                           unsigned int line, const char* function) noexcept {
    char number[16];
    char* p = number + sizeof number;
    *--p = '\0';
    do {
        *--p = static_cast<char>('0' + line % 10);
        line /= 10;
    } while (line > 0 && p > number);
    WriteText("pakrun32.exe: ");
    WriteText(file);
    WriteText(":");
    WriteText(p);
    WriteText(": ");
    if (function) {
        WriteText(function);
        WriteText(": ");
    }
    WriteText("Assertion '");
    WriteText(assertion);
    WriteText("' failed.\n");
    std::abort();
}
