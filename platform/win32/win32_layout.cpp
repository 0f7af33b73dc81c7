// Where the controls of a window stand: each control's bounds as its form
// sets them (relative to its container, at 96 dpi); a control without bounds
// is stacked below the others at the full width of its container. The back
// end knows no application's controls.
#include "win32_ui.h"

#include <algorithm>

namespace telbrix::platform::win32 {

namespace {

// The inside of a form that gives no size of its own.
constexpr SIZE DefaultClient{428, 217};

} // namespace

SIZE LayoutForm(const TForm& form, std::vector<TPlacement>& places) {
    const auto& controls = form.Controls();
    SIZE client = form.ClientWidth() > 0 && form.ClientHeight() > 0
                      ? SIZE{form.ClientWidth(), form.ClientHeight()}
                      : DefaultClient;

    places.assign(controls.size(), TPlacement{});
    int stackTop = 0; // below everything placed so far
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const TControl* c = controls[i];
        RECT parent{0, 0, client.cx, client.cy};
        if (c->Parent()) {
            const auto at = std::find(controls.begin(), controls.end(), c->Parent());
            if (at != controls.end())
                parent = places[static_cast<std::size_t>(at - controls.begin())].bounds;
        }
        const TBounds b = c->HasBounds()
                              ? c->Bounds()
                              : TBounds{8, stackTop - static_cast<int>(parent.top) + 4,
                                        static_cast<int>(parent.right - parent.left) - 16, 21};
        places[i].bounds = RECT{parent.left + b.Left, parent.top + b.Top,
                                parent.left + b.Left + b.Width, parent.top + b.Top + b.Height};
        const TLabel* label = ControlAs<TLabel>(c);
        places[i].centred = label && label->Centred;
        stackTop = std::max<int>(stackTop, places[i].bounds.bottom);
    }
    if (stackTop > client.cy) client.cy = stackTop + 8;
    return client;
}

} // namespace telbrix::platform::win32
