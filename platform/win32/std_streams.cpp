// The standard text streams on Windows. The programs write UTF-8; on a
// console it is shown through WriteConsoleW (UTF-16), so that every name
// shows right whatever the console's code page, and what is typed there is
// read through ReadConsoleW and handed on as UTF-8. Redirected to a file or
// a pipe, the UTF-8 bytes pass unchanged. Input loses the CR of its line
// ends; Ctrl-Z at the start of a console line ends the input.
//
// A program without a console of its own (a windowed program started with
// options from a command prompt) attaches to the console of the process
// that started it and uses it for every standard stream that was not
// redirected.
#include "platform/text_stream.h"
#include "win32_io.h"

#include <cstring>
#include <memory>

namespace telbrix::platform {
namespace win32 {

bool IsConsole(HANDLE h) {
    DWORD mode = 0;
    return h != nullptr && h != INVALID_HANDLE_VALUE && ::GetConsoleMode(h, &mode) != 0;
}

HANDLE StandardHandle(DWORD which) {
    static const bool attached = [] {
        const auto missing = [](DWORD id) {
            const HANDLE h = ::GetStdHandle(id);
            return h == nullptr || h == INVALID_HANDLE_VALUE;
        };
        if (!missing(STD_INPUT_HANDLE) && !missing(STD_OUTPUT_HANDLE) && !missing(STD_ERROR_HANDLE))
            return false;
        if (::GetConsoleWindow() == nullptr && !::AttachConsole(ATTACH_PARENT_PROCESS))
            return false;
        const struct {
            DWORD id;
            const wchar_t* device;
        } streams[] = {
            {STD_INPUT_HANDLE, L"CONIN$"},
            {STD_OUTPUT_HANDLE, L"CONOUT$"},
            {STD_ERROR_HANDLE, L"CONOUT$"},
        };
        for (const auto& s : streams) {
            if (!missing(s.id)) continue;
            const HANDLE h = ::CreateFileW(s.device, GENERIC_READ | GENERIC_WRITE,
                                           FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                           OPEN_EXISTING, 0, nullptr);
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
    std::size_t back = 0;
    for (std::size_t i = size; i > 0 && back < 4; --i, ++back) {
        const auto c = static_cast<unsigned char>(text[i - 1]);
        if ((c & 0xC0) == 0x80) continue;
        const std::size_t need = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        return back + 1 >= need ? size : i - 1;
    }
    return size;
}

// Writes text to a standard handle; 0, or the error of the write that
// failed.
DWORD WriteAll(HANDLE h, const char* text, std::size_t size) {
    if (h == nullptr || h == INVALID_HANDLE_VALUE) return ERROR_INVALID_HANDLE;
    if (win32::IsConsole(h)) {
        const std::wstring wide = win32::WideFromUtf8(std::string(text, size));
        for (std::size_t done = 0; done < wide.size();) {
            DWORD written = 0;
            if (!::WriteConsoleW(h, wide.data() + done, static_cast<DWORD>(wide.size() - done),
                                 &written, nullptr))
                return ::GetLastError();
            if (written == 0) return ERROR_WRITE_FAULT;
            done += written;
        }
        return 0;
    }
    for (std::size_t done = 0; done < size;) {
        DWORD written = 0;
        if (!::WriteFile(h, text + done, static_cast<DWORD>(size - done), &written, nullptr))
            return ::GetLastError();
        if (written == 0) return ERROR_DISK_FULL;
        done += written;
    }
    return 0;
}

// Writes through a buffer to a standard handle. The first failed write is
// kept and ends the output: what follows is dropped. unbuffered passes every write on at once;
// before it writes, the tied output is flushed. A character cut by the end of the buffer waits for
// its remaining bytes, so that a console is never handed half of one.
class HandleOut : public TextOut {
  public:
    HandleOut(DWORD which, bool unbuffered, TextOut* tied)
        : which_(which), unbuffered_(unbuffered), tied_(tied) {}
    ~HandleOut() override { DoFlush(); }
    HandleOut(const HandleOut&) = delete;
    HandleOut& operator=(const HandleOut&) = delete;

    DWORD Error() const { return error_; }

  protected:
    void Write(const char* text, std::size_t size) override {
        if (tied_ != nullptr) tied_->Flush();
        while (size > 0) {
            const std::size_t take = std::min(size, StreamBufferSize - used_);
            std::memcpy(buffer_.get() + used_, text, take);
            used_ += take;
            text += take;
            size -= take;
            if (used_ == StreamBufferSize) DoFlush();
        }
        if (unbuffered_) DoFlush();
    }

    void DoFlush() override {
        const std::size_t whole = WholeUtf8(buffer_.get(), used_);
        if (whole > 0 && error_ == 0)
            error_ = WriteAll(win32::StandardHandle(which_), buffer_.get(), whole);
        std::memmove(buffer_.get(), buffer_.get() + whole, used_ - whole);
        used_ -= whole;
    }

  private:
    DWORD which_;
    bool unbuffered_;
    TextOut* tied_;
    DWORD error_ = 0;
    std::size_t used_ = 0;
    // On the heap: in a static object the buffer would be stored as zeros
    // in the program file.
    std::unique_ptr<char[]> buffer_{new char[StreamBufferSize]};
};

HandleOut& OutputOf(DWORD which) {
    if (which == STD_OUTPUT_HANDLE) {
        // On a console every write is shown at once; into a file or a pipe
        // output is gathered until a flush.
        static HandleOut out(STD_OUTPUT_HANDLE,
                             win32::IsConsole(win32::StandardHandle(STD_OUTPUT_HANDLE)), nullptr);
        return out;
    }
    // Unbuffered, and what was written to the output comes first.
    static HandleOut err(STD_ERROR_HANDLE, true, &OutputOf(STD_OUTPUT_HANDLE));
    return err;
}

// Reads lines from the standard input: a console in UTF-16, anything else as
// bytes. The end of the input ends one ReadLine; the next one reads again.
class HandleIn : public TextIn {
  public:
    explicit HandleIn(TextOut* tied) : tied_(tied) {}

    bool ReadLine(std::string& line) override {
        if (tied_ != nullptr) tied_->Flush();
        line.clear();
        bool any = false;
        for (;;) {
            if (next_ == pending_.size()) {
                pending_.clear();
                next_ = 0;
                if (!Fill()) return any;
            }
            const std::size_t stop = pending_.find('\n', next_);
            const std::size_t end = stop == std::string::npos ? pending_.size() : stop;
            for (std::size_t i = next_; i < end; ++i)
                if (pending_[i] != '\r') line += pending_[i];
            any = true;
            if (stop != std::string::npos) {
                next_ = stop + 1;
                return true;
            }
            next_ = pending_.size();
        }
    }

  private:
    bool Fill() {
        const HANDLE h = win32::StandardHandle(STD_INPUT_HANDLE);
        if (h == nullptr || h == INVALID_HANDLE_VALUE) return false;
        if (win32::IsConsole(h)) {
            wchar_t wide[StreamBufferSize / 4];
            DWORD got = 0;
            if (!::ReadConsoleW(h, wide, static_cast<DWORD>(std::size(wide)), &got, nullptr) ||
                got == 0 || wide[0] == 0x1A)
                return false;
            pending_ = win32::Utf8FromWide(std::wstring(wide, got));
            return true;
        }
        char bytes[StreamBufferSize];
        DWORD got = 0;
        if (!::ReadFile(h, bytes, sizeof bytes, &got, nullptr) || got == 0) return false;
        pending_.assign(bytes, got);
        return true;
    }

    TextOut* tied_;
    std::string pending_;
    std::size_t next_ = 0;
};

} // namespace

TextOut& StandardOutput() {
    return OutputOf(STD_OUTPUT_HANDLE);
}

TextOut& StandardError() {
    return OutputOf(STD_ERROR_HANDLE);
}

int StandardOutputError() {
    HandleOut& output = OutputOf(STD_OUTPUT_HANDLE);
    output.Flush();
    const DWORD error = output.Error();
    if (error == 0) return 0;
    if (error == ERROR_BROKEN_PIPE || error == ERROR_NO_DATA) return OutputReaderGone;
    return win32::IoCodeFromWin32(error);
}

// Reading first shows what was written, as a prompt must be seen before the
// answer is typed.
TextIn& StandardInput() {
    static HandleIn stream(&StandardOutput());
    return stream;
}

} // namespace telbrix::platform
