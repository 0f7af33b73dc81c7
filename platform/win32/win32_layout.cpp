// Where the controls of the two windows stand, at 96 dpi. Each control's
// place is given relative to its container; a control the table does not
// know is stacked below the others at the full width of its container.
#include "win32_ui.h"

#include <algorithm>
#include <map>

namespace telbrix::platform::win32 {

namespace {

struct Place {
    int left, top, width, height;
    bool centred = false;
};

// The extractor window: 428 x 217 client pixels (436 x 244 with the frame
// of the Windows of its time).
const std::map<std::string, Place>& ExtractorPlaces() {
    static const std::map<std::string, Place> places = {
        {"Panel1", {0, 0, 428, 69}},
        {"Memo1", {2, 2, 424, 65}},
        {"GroupBox1", {0, 69, 428, 40}},
        {"RestoreMessage", {8, 18, 413, 15}},
        {"GroupBox2", {0, 109, 428, 40}},
        {"ProgressPercent", {8, 17, 349, 16}},
        {"RemainingTime", {365, 18, 56, 15}},
        {"Panel2", {0, 149, 428, 49}},
        {"Button2", {8, 12, 206, 25}},
        {"Button1", {290, 12, 130, 25}},
        {"StatusBar", {0, 198, 428, 19}},
    };
    return places;
}

// The generator's window: 473 x 421 client pixels (481 x 448 with frame).
const std::map<std::string, Place>& GeneratorPlaces() {
    static const std::map<std::string, Place> places = {
        {"Panel1", {0, 0, 473, 61}},
        {"Label1", {8, 6, 457, 49, true}},
        {"GroupBox1", {0, 61, 473, 56}},
        {"LocateArchiveFile", {8, 22, 361, 21}},
        {"SearchButton", {377, 19, 88, 27}},
        {"GroupBox2", {0, 117, 473, 56}},
        {"SaveExeTo", {8, 22, 361, 21}},
        {"BitBtn1", {377, 19, 88, 27}},
        {"GroupBox4", {0, 173, 473, 188}},
        {"Label2", {8, 20, 140, 15}},
        {"SFXTitle", {150, 17, 315, 21}},
        {"Label3", {8, 44, 140, 15}},
        {"UserComment", {150, 42, 315, 49}},
        {"OrgLocations", {8, 96, 300, 17}},
        {"DiffLocations", {8, 118, 196, 17}},
        {"DifferentLocation", {206, 116, 259, 21}},
        {"PromptUser", {8, 140, 440, 17}},
        {"RunPrgAfter", {8, 162, 196, 17}},
        {"CommandLineToRun", {206, 160, 259, 21}},
        {"GroupBox3", {0, 361, 473, 60}},
        {"NameProgress", {8, 16, 321, 15}},
        {"ProgressBar", {8, 33, 321, 18}},
        {"StartButton", {345, 17, 120, 34}},
    };
    return places;
}

} // namespace

SIZE LayoutForm(const TForm& form, std::vector<TPlacement>& places) {
    const auto& controls = form.Controls();
    const bool generator = form.FindControl("StartButton") != nullptr;
    const auto& table = generator ? GeneratorPlaces() : ExtractorPlaces();
    SIZE client = generator ? SIZE{473, 421} : SIZE{428, 217};

    places.assign(controls.size(), TPlacement{});
    int stackTop = 0; // below everything placed so far
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const TControl* c = controls[i];
        RECT parent{0, 0, client.cx, client.cy};
        if (c->Parent()) {
            const auto at = std::find(controls.begin(), controls.end(), c->Parent());
            if (at != controls.end()) parent = places[static_cast<std::size_t>(at - controls.begin())].bounds;
        }
        const auto known = table.find(c->Name());
        Place p = known != table.end()
                      ? known->second
                      : Place{8, stackTop - static_cast<int>(parent.top) + 4,
                              static_cast<int>(parent.right - parent.left) - 16, 21, false};
        places[i].bounds = RECT{parent.left + p.left, parent.top + p.top,
                                parent.left + p.left + p.width, parent.top + p.top + p.height};
        places[i].centred = p.centred;
        stackTop = std::max<int>(stackTop, places[i].bounds.bottom);
    }
    if (stackTop > client.cy) client.cy = stackTop + 8;
    return client;
}

} // namespace telbrix::platform::win32
