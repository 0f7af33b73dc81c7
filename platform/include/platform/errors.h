// The exceptions of the platform layer: a general error with a message, and
// the I/O error of the file layer, which carries a code and names the file.
#pragma once

#include <exception>
#include <string>

namespace telbrix::platform {

// Codes of the I/O error: operating-system codes (2 to 32) and codes of the
// file layer (100 to 103).
enum IoErrorCode : int {
    ioFileNotFound = 2,
    ioPathNotFound = 3,
    ioTooManyOpenFiles = 4,
    ioAccessDenied = 5,
    ioSharingViolation = 32,
    ioReadPastEnd = 100,
    ioDiskFull = 101,
    ioFileNotAssigned = 102,
    ioFileNotOpen = 103,
};

// The German text of an I/O error code ("Datei nicht gefunden" for 2,
// "I/O-Fehler %d" for codes without a text of their own).
std::string IoErrorMessage(int code);

// Base of every error the system raises on purpose; what() is the message a
// user sees in the error box. The message is kept in a string of its own
// rather than in std::runtime_error, whose reference-counted string brings
// a second string implementation of the C++ library (some 30 to 50 KB)
// into every Windows self-extractor.
class Exception : public std::exception {
  public:
    explicit Exception(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }

  private:
    std::string message_;
};

// The file layer's I/O error. what() is the German message of the code;
// FileName() is the path (Windows form) the failed operation worked on, and
// Describe() puts both together for an error report.
// Cause() says, where the back end can tell, what made the operation fail
// beyond the code (the folder that is missing, the file in the way of a
// folder), naming host paths as the host spells them.
class EInOutError : public Exception {
  public:
    EInOutError(int code, std::string fileName, std::string cause = std::string())
        : Exception(IoErrorMessage(code)), code_(code), fileName_(std::move(fileName)),
          cause_(std::move(cause)) {}
    int ErrorCode() const { return code_; }
    const std::string& FileName() const { return fileName_; }
    const std::string& Cause() const { return cause_; }
    // The message, the file and the cause in brackets; a host path is shown
    // with the host's separator throughout.
    std::string Describe() const;

  private:
    int code_;
    std::string fileName_;
    std::string cause_;
};

// Calling an abstract operation of a component that does not implement it.
class EAbstractError : public Exception {
  public:
    EAbstractError() : Exception("Abstrakter Fehler") {}
};

} // namespace telbrix::platform
