// The C++ library's error raisers, defined in the stub for its static link
// on Windows.
//
// The library raises its errors (a string too long, a position out of
// range, ...) through the std::__throw_* functions of one member. That
// member builds the exceptions of <stdexcept>, whose message strings are
// the library's old reference-counted strings: with them the whole second
// string implementation comes into the link, some 30 KB that every
// self-extractor would carry for errors it never expects. A definition in
// the program itself is found before the library is searched, so the
// library's member is not linked; each function below must be defined, or
// the member comes back and its definitions clash with these.
//
// The exceptions without a message keep their types. Those with one become
// a std::exception carrying the library's message: nothing in the stub
// catches them by their own types, and what() says the same.
#include <exception>
#include <new>
#include <typeinfo>

namespace {

class LibraryError : public std::exception {
  public:
    explicit LibraryError(const char* message) : message_(message) {}
    const char* what() const noexcept override { return message_; }

  private:
    const char* message_; // the library's texts are literals
};

} // namespace

namespace std {

void __throw_bad_exception() {
    throw bad_exception();
}
void __throw_bad_alloc() {
    throw bad_alloc();
}
void __throw_bad_array_new_length() {
    throw bad_array_new_length();
}
void __throw_bad_cast() {
    throw bad_cast();
}
void __throw_bad_typeid() {
    throw bad_typeid();
}
void __throw_logic_error(const char* message) {
    throw LibraryError(message);
}
void __throw_domain_error(const char* message) {
    throw LibraryError(message);
}
void __throw_invalid_argument(const char* message) {
    throw LibraryError(message);
}
void __throw_length_error(const char* message) {
    throw LibraryError(message);
}
void __throw_out_of_range(const char* message) {
    throw LibraryError(message);
}
// The format's placeholders stay as they are: the message names the
// operation, which is what a report needs.
void __throw_out_of_range_fmt(const char* format, ...) {
    throw LibraryError(format);
}
void __throw_runtime_error(const char* message) {
    throw LibraryError(message);
}
void __throw_range_error(const char* message) {
    throw LibraryError(message);
}
void __throw_overflow_error(const char* message) {
    throw LibraryError(message);
}
void __throw_underflow_error(const char* message) {
    throw LibraryError(message);
}
// A lock used wrongly (std::unique_lock); its member brings the error
// categories and their messages.
void __throw_system_error(int) {
    throw LibraryError("system error");
}

} // namespace std
