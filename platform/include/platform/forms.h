// The control and form model: windows and their controls as plain objects.
//
// A form owns its controls (through the component base) and keeps them in
// the order they were created; each control may name a parent container (a
// group box or panel) for the layout. Handlers are notification events that
// receive the control as sender. Changing a control's state from code runs
// the same events a user would: setting a check box's state runs its click
// handler, setting an edit's text runs its change handler.
//
// A front end shows the form and learns of every visible change through the
// form's change callback; the form itself never asks how it is shown. The
// form talks to the user through a UiServices (message boxes, dialogs, the
// message loop).
//
// "&" in a caption marks the next character as the accelerator; "&&" is a
// literal "&". Texts are Windows-1252, like every text above the platform.
#pragma once

#include "platform/component.h"
#include "platform/ui.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace telbrix::platform {

// The first message number a window may use for its own messages.
inline constexpr std::uint32_t WM_USER = 1024;

// The accelerator character of a caption, upper case ('\0' when none).
char AcceleratorOf(const std::string& caption);
// The caption without its accelerator marks ("&&" becomes "&").
std::string StripAccelerator(const std::string& caption);

// The application object's title (the task bar name of the program).
void SetApplicationTitle(const std::string& title);
const std::string& ApplicationTitle();

class TForm;
class TControl;

// Where a control stands in a window, in pixels at 96 dpi, relative to its
// container (the form's client area for a control without one), as a form
// file would give it.
struct TBounds {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
};

// The kinds of controls. A front end shows each kind its own way through a
// switch over TControl::Kind() without a default, so that the compiler names
// every kind it leaves out (-Wswitch).
enum class TControlKind {
    Label,
    Edit,
    Memo,
    CheckBox,
    Button,
    ProgressBar,
    StatusBar,
    GroupBox,
    Panel,
};

// The control as the class of its kind, or null when it is of another kind
// (a memo is also an edit).
template <class T> T* ControlAs(TControl* control);
template <class T> const T* ControlAs(const TControl* control);

// Base of all controls: a name, a caption (or text), the enabled and visible
// states and a hint. Every change of a shown property is reported to the
// form's change callback.
class TControl : public TComponent {
  public:
    // Creates the control on form (which owns it) inside parent (a group box
    // or panel of the same form, or null for the form itself).
    TControl(TForm& form, std::string name, TControl* parent);
    ~TControl() override;

    const std::string& Name() const { return name_; }
    TForm& Form() const { return form_; }
    TControl* Parent() const { return parent_; }

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption);
    bool Enabled() const { return enabled_; }
    void SetEnabled(bool enabled);
    bool Visible() const { return visible_; }
    void SetVisible(bool visible);
    const std::string& Hint() const { return hint_; }
    void SetHint(const std::string& hint) { hint_ = hint; }
    // Set where the form builds its controls; a window front end stacks a
    // control without bounds below the others at its container's width.
    void SetBounds(int left, int top, int width, int height) {
        bounds_ = TBounds{left, top, width, height};
        hasBounds_ = true;
    }
    bool HasBounds() const { return hasBounds_; }
    const TBounds& Bounds() const { return bounds_; }

    virtual TControlKind Kind() const = 0;
    // Whether the control is a container for others (group box, panel).
    bool IsContainer() const {
        return Kind() == TControlKind::GroupBox || Kind() == TControlKind::Panel;
    }

  protected:
    // Reports a change of this control to the form.
    void Changed();

  private:
    TForm& form_;
    std::string name_;
    TControl* parent_;
    std::string caption_;
    bool enabled_ = true;
    bool visible_ = true;
    std::string hint_;
    TBounds bounds_;
    bool hasBounds_ = false;
};

// A static text. FocusControl is the control that its accelerator focuses.
class TLabel : public TControl {
  public:
    using TControl::TControl;
    static constexpr TControlKind ClassKind = TControlKind::Label;
    TControlKind Kind() const override { return ClassKind; }
    TControl* FocusControl = nullptr;
    // The text centred in its bounds (a window front end), else from the left.
    bool Centred = false;
};

// A single-line edit. Its caption is its text. MaxLength limits what a user
// types (0 = no limit); text set from code is taken whole.
class TEdit : public TControl {
  public:
    using TControl::TControl;
    static constexpr TControlKind ClassKind = TControlKind::Edit;
    TControlKind Kind() const override { return ClassKind; }

    const std::string& Text() const { return Caption(); }
    // Sets the text; runs OnChange when it differs from the current text.
    void SetText(const std::string& text);
    // The text a user enters: cut to MaxLength, then set as by SetText.
    void EnterText(const std::string& text);

    std::size_t MaxLength = 0;
    bool ReadOnly = false;
    TNotifyEvent OnChange;
};

// A multi-line edit: its text is its lines joined by CR LF.
class TMemo : public TEdit {
  public:
    using TEdit::TEdit;
    static constexpr TControlKind ClassKind = TControlKind::Memo;
    TControlKind Kind() const override { return ClassKind; }

    std::vector<std::string> Lines() const;
    void SetLines(const std::vector<std::string>& lines);
};

// A check box. Setting its state from code runs OnClick when the state
// changes, just as a click does.
class TCheckBox : public TControl {
  public:
    using TControl::TControl;
    static constexpr TControlKind ClassKind = TControlKind::CheckBox;
    TControlKind Kind() const override { return ClassKind; }

    bool Checked() const { return checked_; }
    void SetChecked(bool checked);
    // A click: toggles the state (and so runs OnClick).
    void Click() { SetChecked(!checked_); }

    TNotifyEvent OnClick;

  private:
    bool checked_ = false;
};

// A push button (with or without a picture). Default: Enter presses it.
class TButton : public TControl {
  public:
    using TControl::TControl;
    static constexpr TControlKind ClassKind = TControlKind::Button;
    TControlKind Kind() const override { return ClassKind; }

    // Runs OnClick (from code always; a front end presses enabled buttons only).
    void Click();

    bool Default = false;
    TNotifyEvent OnClick;
};

// A progress bar from 0 to 100.
class TProgressBar : public TControl {
  public:
    using TControl::TControl;
    static constexpr TControlKind ClassKind = TControlKind::ProgressBar;
    TControlKind Kind() const override { return ClassKind; }

    int Position() const { return position_; }
    // Sets the position, kept within 0 to 100.
    void SetPosition(int position);

  private:
    int position_ = 0;
};

// The status line: one simple text.
class TStatusBar : public TControl {
  public:
    using TControl::TControl;
    static constexpr TControlKind ClassKind = TControlKind::StatusBar;
    TControlKind Kind() const override { return ClassKind; }

    const std::string& SimpleText() const { return Caption(); }
    void SetSimpleText(const std::string& text) { SetCaption(text); }
};

// A framed container with a heading (its caption).
class TGroupBox : public TControl {
  public:
    using TControl::TControl;
    static constexpr TControlKind ClassKind = TControlKind::GroupBox;
    TControlKind Kind() const override { return ClassKind; }
};

// A plain container.
class TPanel : public TControl {
  public:
    using TControl::TControl;
    static constexpr TControlKind ClassKind = TControlKind::Panel;
    TControlKind Kind() const override { return ClassKind; }
};

// A window. Owns its controls; knows its caption and the services through
// which it talks to the user.
class TForm : public TComponent {
  public:
    // ui: the services to use; null means the process-wide current one, Ui().
    explicit TForm(UiServices* ui = nullptr);
    // Destroys the controls, newest first.
    ~TForm() override;

    const std::string& Caption() const { return caption_; }
    void SetCaption(const std::string& caption);

    // The size of the window's inside in pixels at 96 dpi (a window front
    // end grows it to hold stacked controls); 0 x 0 until set.
    void SetClientSize(int width, int height) {
        clientWidth_ = width;
        clientHeight_ = height;
    }
    int ClientWidth() const { return clientWidth_; }
    int ClientHeight() const { return clientHeight_; }

    // The services for message boxes, dialogs and the message loop.
    UiServices& Ui() const;

    // Every control, in the order of creation.
    const std::vector<TControl*>& Controls() const { return controls_; }
    // The control of that name, or null.
    TControl* FindControl(const std::string& name) const;

    // Listeners of every change that shows (a caption, a text, a state, the
    // position of a progress bar); sender is the changed control, or null
    // for the form's own caption. Front ends and progress displays add
    // theirs side by side.
    class TChangeListeners {
      public:
        using Listener = std::function<void(TControl* sender)>;
        // Adds a listener, called after those added before it; the number
        // that comes back removes it again.
        std::size_t Add(Listener listener);
        void Remove(std::size_t id);
        void Notify(TControl* sender) const;

      private:
        std::vector<std::pair<std::size_t, Listener>> listeners_;
        std::size_t next_ = 1;
    };
    TChangeListeners OnChanged;

    // Runs when the window is shown; the front end calls Show().
    TNotifyEvent OnShow;
    void Show();

    // Handles a message posted to the window (see UiServices::PostMessage).
    // The default does nothing.
    virtual void HandleMessage(std::uint32_t message);

  private:
    friend class TControl;
    void Register(TControl* control);
    void Unregister(TControl* control);
    void NotifyChanged(TControl* sender);

    UiServices* ui_;
    std::string caption_;
    int clientWidth_ = 0;
    int clientHeight_ = 0;
    std::vector<TControl*> controls_;
};

template <class T> T* ControlAs(TControl* control) {
    if (!control) return nullptr;
    const TControlKind kind = control->Kind();
    if (kind == T::ClassKind || (T::ClassKind == TControlKind::Edit && kind == TControlKind::Memo))
        return static_cast<T*>(control);
    return nullptr;
}

template <class T> const T* ControlAs(const TControl* control) {
    return ControlAs<T>(const_cast<TControl*>(control));
}

} // namespace telbrix::platform
