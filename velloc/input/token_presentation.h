#pragma once

// How a field's inline tokens are drawn and activated: a renderer that turns one token into an
// element (without one the token shows its label), a click handler that runs when a token is
// activated (without one tokens cannot be activated), and a switch that shows tokens as plain
// text.

#include <functional>
#include <memory>
#include <variant>

#include "ui/elements/element.h"
#include "ui/geometry/geometry.h"
#include "ui/input_event.h"
#include "velloc/input/inline_tokens.h"

namespace velloc {

struct InlineTokenContext {
    InlineToken token;
    ByteRange range;
    float line_height { 0 };
    float available_width { 0 };
    bool selected { false };
    bool disabled { false };
    bool read_only { false };
};

struct KeyboardActivation {
    ui::Bounds<ui::Pixels> bounds;
};
struct PointerActivation {
    ui::Point<ui::Pixels> position;
    ui::Modifiers modifiers;
    int click_count { 1 };
};
using TokenActivationSource = std::variant<KeyboardActivation, PointerActivation>;

struct InlineTokenClickEvent {
    ui::Bounds<ui::Pixels> bounds;
    InlineToken token;
    ByteRange range;
    TokenActivationSource source;
};

using TokenRenderer = std::function<ui::AnyElement(const InlineTokenContext&, ui::Window&, ui::App&)>;
using TokenClickHandler = std::function<void(const InlineTokenClickEvent&, ui::Window&, ui::App&)>;

struct InlineTokenPresentation {
    std::shared_ptr<TokenRenderer> renderer;
    std::shared_ptr<TokenClickHandler> click_handler;
    bool plain_text { false };
};

} // namespace velloc
