#pragma once

namespace zax {

// The link window (the link object's display of its member record and client log), as
// the hub link shows and hides it. The program backs it with that window.
class LinkWindowVisibility {
public:
    virtual ~LinkWindowVisibility() = default;
    virtual void show() = 0;
    virtual void hide() = 0;
    virtual bool isVisible() const = 0;
};

} // namespace zax
