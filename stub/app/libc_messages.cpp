// Two message functions of the C library, defined in the stub for its static
// link on Linux.
//
// The C library's own versions format with its wide-character printf, which
// brings the wide formatted-output, gettext, locale and iconv machinery into
// the link: well over 100 KB that every self-extractor would carry for
// messages it never shows. A definition in the program itself is found
// before the library is searched, so the library's members are not linked:
//   - __assert_fail: the start-up code contains internal assertions;
//   - __fxprintf: the resolver's configuration reader warns through it, and
//     the thread library links the resolver's per-thread state (the decoding
//     thread of the restore needs pthread_create).
// Both write plain text to standard error; a failed assertion then stops the
// program as the library's handler does.
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace {

void WriteBytes(const char* text, std::size_t left) {
    while (left > 0) {
        const ssize_t n = ::write(2, text, left);
        if (n <= 0) return;
        text += n;
        left -= static_cast<std::size_t>(n);
    }
}

void WriteText(const char* text) {
    WriteBytes(text ? text : "(null)", std::strlen(text ? text : "(null)"));
}

// Decimal digits of a number, with its sign.
void WriteNumber(unsigned long long value, bool negative) {
    char digits[24];
    char* p = digits + sizeof digits;
    do {
        *--p = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    if (negative) *--p = '-';
    WriteBytes(p, static_cast<std::size_t>(digits + sizeof digits - p));
}

} // namespace

extern "C" [[noreturn]] void __assert_fail(const char* assertion, const char* file,
                                           unsigned int line, const char* function) noexcept {
    WriteText("pakrun32.exe: ");
    WriteText(file);
    WriteText(":");
    WriteNumber(line, false);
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

// The library's callers pass standard error (or nothing, meaning it) and use
// %s, %c, %d, %i, %u with the l, ll and z sizes, and %%; any other conversion is
// written as it stands.
extern "C" int __fxprintf(FILE*, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const char* p = format;
    while (*p) {
        const char* percent = std::strchr(p, '%');
        if (!percent) {
            WriteText(p);
            break;
        }
        WriteBytes(p, static_cast<std::size_t>(percent - p));
        const char* conversion = percent + 1;
        int longs = 0;
        bool size = false;
        while (*conversion == 'l') {
            ++longs;
            ++conversion;
        }
        if (*conversion == 'z') {
            size = true;
            ++conversion;
        }
        auto unsignedArg = [&]() -> unsigned long long {
            if (size) return va_arg(args, std::size_t);
            if (longs >= 2) return va_arg(args, unsigned long long);
            if (longs == 1) return va_arg(args, unsigned long);
            return va_arg(args, unsigned int);
        };
        switch (*conversion) {
        case 's':
            WriteText(va_arg(args, const char*));
            break;
        case 'c': {
            const char c = static_cast<char>(va_arg(args, int));
            WriteBytes(&c, 1);
            break;
        }
        case 'd':
        case 'i': {
            long long v = size         ? static_cast<long long>(va_arg(args, std::size_t))
                          : longs >= 2 ? va_arg(args, long long)
                          : longs == 1 ? va_arg(args, long)
                                       : va_arg(args, int);
            WriteNumber(v < 0 ? 0ULL - static_cast<unsigned long long>(v)
                              : static_cast<unsigned long long>(v),
                        v < 0);
            break;
        }
        case 'u':
            WriteNumber(unsignedArg(), false);
            break;
        case '%':
            WriteBytes("%", 1);
            break;
        default:
            // Not one of the above: shown as written, and the rest with it.
            WriteText(percent);
            va_end(args);
            return 0;
        }
        p = *conversion ? conversion + 1 : conversion;
    }
    va_end(args);
    return 0;
}
