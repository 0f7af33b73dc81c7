// The user's word on escape sequences, above what each back end tells of its
// terminal.
#include "platform/terminal.h"

#include <cstdlib>
#include <cstring>

namespace telbrix::platform {

bool OutputTakesEscapes() {
    if (!OutputIsTerminal()) return false;
    // https://no-color.org: any value but an empty one asks for no styles.
    const char* noColor = std::getenv("NO_COLOR");
    if (noColor != nullptr && noColor[0] != '\0') return false;
    const char* term = std::getenv("TERM");
    return term == nullptr || std::strcmp(term, "dumb") != 0;
}

} // namespace telbrix::platform
