// Standard streams on Windows. The programs write UTF-8; on a console it is
// shown through WriteConsoleW (UTF-16), so that every name shows right
// whatever the console's code page, and what is typed there is read through
// ReadConsoleW and handed on as UTF-8. Redirected to a file or a pipe, the
// UTF-8 bytes pass unchanged. Input loses the CR of its line ends.
//
// A program without a console of its own (a windowed program started with
// options from a command prompt) attaches to the console of the process
// that started it and uses it for every standard stream that was not
// redirected.
#include "platform/std_streams.h"

#include "win32_io.h"

#include <streambuf>

namespace telbrix::platform {
namespace win32 {

bool IsConsole(HANDLE h) {
    DWORD mode = 0;
    return h != nullptr && h != INVALID_HANDLE_VALUE && ::GetConsoleMode(h, &mode) != 0;
}

// The standard handle, after attaching to the parent's console where the
// program has none.
HANDLE StandardHandle(DWORD which) {
    static const bool attached = [] {
        const auto missing = [](DWORD id) {
            const HANDLE h = ::GetStdHandle(id);
            return h == nullptr || h == INVALID_HANDLE_VALUE;
        };
        if (!missing(STD_INPUT_HANDLE) && !missing(STD_OUTPUT_HANDLE) &&
            !missing(STD_ERROR_HANDLE))
            return false;
        if (::GetConsoleWindow() == nullptr && !::AttachConsole(ATTACH_PARENT_PROCESS))
            return false;
        const struct {
            DWORD id;
            const wchar_t* device;
            DWORD access;
        } streams[] = {
            {STD_INPUT_HANDLE, L"CONIN$", GENERIC_READ | GENERIC_WRITE},
            {STD_OUTPUT_HANDLE, L"CONOUT$", GENERIC_READ | GENERIC_WRITE},
            {STD_ERROR_HANDLE, L"CONOUT$", GENERIC_READ | GENERIC_WRITE},
        };
        for (const auto& s : streams) {
            if (!missing(s.id)) continue;
            const HANDLE h = ::CreateFileW(s.device, s.access, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                           nullptr, OPEN_EXISTING, 0, nullptr);
            if (h != INVALID_HANDLE_VALUE) ::SetStdHandle(s.id, h);
        }
        return true;
    }();
    static_cast<void>(attached);
    return ::GetStdHandle(which);
}

} // namespace win32

namespace {

constexpr std::size_t StreamBufferSize = 4096;

// The length of the longest prefix of text that ends with a whole UTF-8
// sequence; the rest waits for its continuation bytes.
std::size_t WholeUtf8(const char* text, std::size_t size) {
    std::size_t i = size;
    std::size_t back = 0;
    while (i > 0 && back < 4) {
        const auto c = static_cast<unsigned char>(text[i - 1]);
        if ((c & 0xC0) != 0x80) {
            const std::size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            return back + 1 >= need ? size : i - 1;
        }
        --i;
        ++back;
    }
    return size;
}

class OutputBuffer : public std::streambuf {
  public:
    explicit OutputBuffer(DWORD which) : which_(which) { setp(buffer_, buffer_ + StreamBufferSize); }
    ~OutputBuffer() override { sync(); }

  protected:
    int_type overflow(int_type c) override {
        if (sync() != 0) return traits_type::eof();
        if (!traits_type::eq_int_type(c, traits_type::eof())) {
            *pptr() = traits_type::to_char_type(c);
            pbump(1);
        }
        return traits_type::not_eof(c);
    }

    int sync() override {
        const HANDLE h = win32::StandardHandle(which_);
        const std::size_t size = static_cast<std::size_t>(pptr() - pbase());
        std::size_t keep = 0;
        bool ok = true;
        if (win32::IsConsole(h)) {
            const std::size_t whole = WholeUtf8(pbase(), size);
            keep = size - whole;
            const std::wstring wide = win32::WideFromUtf8(std::string(pbase(), whole));
            std::size_t done = 0;
            while (ok && done < wide.size()) {
                DWORD written = 0;
                ok = ::WriteConsoleW(h, wide.data() + done, static_cast<DWORD>(wide.size() - done),
                                     &written, nullptr) &&
                     written > 0;
                done += written;
            }
        } else if (h != nullptr && h != INVALID_HANDLE_VALUE) {
            std::size_t done = 0;
            while (ok && done < size) {
                DWORD written = 0;
                ok = ::WriteFile(h, pbase() + done, static_cast<DWORD>(size - done), &written,
                                 nullptr) &&
                     written > 0;
                done += written;
            }
        }
        // An incomplete character at the end stays for the next write.
        for (std::size_t k = 0; k < keep; ++k)
            buffer_[k] = pbase()[size - keep + k];
        setp(buffer_, buffer_ + StreamBufferSize);
        pbump(static_cast<int>(keep));
        return ok ? 0 : -1;
    }

  private:
    DWORD which_;
    char buffer_[StreamBufferSize];
};

class InputBuffer : public std::streambuf {
  public:
    InputBuffer() { setg(buffer_, buffer_, buffer_); }

  protected:
    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        const HANDLE h = win32::StandardHandle(STD_INPUT_HANDLE);
        std::string text;
        if (win32::IsConsole(h)) {
            wchar_t wide[StreamBufferSize / 4];
            DWORD got = 0;
            if (!::ReadConsoleW(h, wide, static_cast<DWORD>(std::size(wide)), &got, nullptr) ||
                got == 0)
                return traits_type::eof();
            // Ctrl-Z at the start of a line ends the input, as on every
            // Windows console program.
            if (wide[0] == 0x1A) return traits_type::eof();
            text = win32::Utf8FromWide(std::wstring(wide, got));
        } else {
            char bytes[StreamBufferSize];
            DWORD got = 0;
            if (h == nullptr || h == INVALID_HANDLE_VALUE ||
                !::ReadFile(h, bytes, sizeof bytes, &got, nullptr) || got == 0)
                return traits_type::eof();
            text.assign(bytes, got);
        }
        std::size_t n = 0;
        for (const char c : text)
            if (c != '\r' && n < StreamBufferSize) buffer_[n++] = c;
        if (n == 0) return underflow();
        setg(buffer_, buffer_, buffer_ + n);
        return traits_type::to_int_type(*gptr());
    }

  private:
    char buffer_[StreamBufferSize];
};

} // namespace

std::ostream& StandardOutput() {
    static OutputBuffer buffer(STD_OUTPUT_HANDLE);
    static std::ostream stream(&buffer);
    static const bool console = [] {
        if (win32::IsConsole(win32::StandardHandle(STD_OUTPUT_HANDLE)))
            stream.setf(std::ios::unitbuf);
        return true;
    }();
    static_cast<void>(console);
    return stream;
}

std::ostream& StandardError() {
    static OutputBuffer buffer(STD_ERROR_HANDLE);
    static std::ostream stream(&buffer);
    static const bool unbuffered = [] {
        stream.setf(std::ios::unitbuf);
        stream.tie(&StandardOutput());
        return true;
    }();
    static_cast<void>(unbuffered);
    return stream;
}

std::istream& StandardInput() {
    static InputBuffer buffer;
    static std::istream stream(&buffer);
    static const bool tied = [] {
        stream.tie(&StandardOutput());
        return true;
    }();
    static_cast<void>(tied);
    return stream;
}

} // namespace telbrix::platform
