// Field-by-field merging of optional style fields: `take` keeps a later refinement's value where
// it has one, `write` copies set fields onto a resolved style. Shared by the style types' sources.
#pragma once

#include <optional>

#include "ui/geometry/geometry.h"

namespace ui::style_fields {

// Assigns the whole optional, so a set `later` wins and an unset one changes nothing: 4 then unset
// stays 4, 4 then 8 becomes 8. A set field can't be returned to unset this way.
template<typename T> void take(std::optional<T>& field, const std::optional<T>& later) {
    if (later) {
        field = later;
    }
}
// The compound overloads merge member by member, so x from one refinement and y from a later one
// both survive.
template<typename T> void take(Point<std::optional<T>>& field, const Point<std::optional<T>>& later) {
    take(field.x, later.x);
    take(field.y, later.y);
}
template<typename T> void take(Size<std::optional<T>>& field, const Size<std::optional<T>>& later) {
    take(field.width, later.width);
    take(field.height, later.height);
}
// Sides merge separately: 8 on four sides, then a later top of 2, gives top 2 and 8 on the other
// three.
template<typename T> void take(Edges<std::optional<T>>& field, const Edges<std::optional<T>>& later) {
    take(field.top, later.top);
    take(field.right, later.right);
    take(field.bottom, later.bottom);
    take(field.left, later.left);
}
template<typename T> void take(Corners<std::optional<T>>& field, const Corners<std::optional<T>>& later) {
    take(field.top_left, later.top_left);
    take(field.top_right, later.top_right);
    take(field.bottom_right, later.bottom_right);
    take(field.bottom_left, later.bottom_left);
}

// `T` is deduced from both arguments and must agree, so a target that is itself optional doesn't
// match and needs its own assignment.
template<typename T> void write(T& target, const std::optional<T>& field) {
    if (field) {
        target = *field;
    }
}
template<typename T> void write(Point<T>& target, const Point<std::optional<T>>& field) {
    write(target.x, field.x);
    write(target.y, field.y);
}
template<typename T> void write(Size<T>& target, const Size<std::optional<T>>& field) {
    write(target.width, field.width);
    write(target.height, field.height);
}
// Sides left unset keep what the target already holds, such as its default.
template<typename T> void write(Edges<T>& target, const Edges<std::optional<T>>& field) {
    write(target.top, field.top);
    write(target.right, field.right);
    write(target.bottom, field.bottom);
    write(target.left, field.left);
}
template<typename T> void write(Corners<T>& target, const Corners<std::optional<T>>& field) {
    write(target.top_left, field.top_left);
    write(target.top_right, field.top_right);
    write(target.bottom_right, field.bottom_right);
    write(target.bottom_left, field.bottom_left);
}


} // namespace ui::style_fields
