// The component base: a component has an owner that destroys it, and
// notification events that receive the component as sender.
#pragma once

#include <functional>
#include <vector>

namespace telbrix::platform {

class TComponent {
  public:
    // Registers with owner (may be null); the owner destroys it.
    explicit TComponent(TComponent* owner);
    // Destroys every component this one still owns, then leaves its owner.
    virtual ~TComponent();
    TComponent(const TComponent&) = delete;
    TComponent& operator=(const TComponent&) = delete;

    TComponent* Owner() const { return owner_; }
    std::size_t ComponentCount() const { return components_.size(); }

  private:
    TComponent* owner_;
    std::vector<TComponent*> components_;
};

using TNotifyEvent = std::function<void(TComponent* sender)>;

} // namespace telbrix::platform
