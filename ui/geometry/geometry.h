#pragma once

// Logical-pixel geometry shared by every layer of the UI framework: lengths, points, sizes,
// rectangles, per-side edges and per-corner radii. Logical pixels are scaled by the window's
// scale factor only when rasterising.

#include <algorithm>
#include <cmath>

namespace ui {

// A length in logical pixels. A thin type so that lengths and plain numbers don't mix by
// accident in builder calls (`gap(px(4))`).
struct Pixels {
    float value { 0 };

    constexpr Pixels() = default;
    constexpr explicit Pixels(float v) : value(v) {}

    constexpr Pixels operator+(Pixels other) const { return Pixels(value + other.value); }
    constexpr Pixels operator-(Pixels other) const { return Pixels(value - other.value); }
    constexpr Pixels operator-() const { return Pixels(-value); }
    constexpr Pixels operator*(float factor) const { return Pixels(value * factor); }
    constexpr Pixels operator/(float divisor) const { return Pixels(value / divisor); }
    constexpr float operator/(Pixels other) const { return value / other.value; }
    constexpr Pixels& operator+=(Pixels other) {
        value += other.value;
        return *this;
    }
    constexpr Pixels& operator-=(Pixels other) {
        value -= other.value;
        return *this;
    }
    constexpr auto operator<=>(const Pixels&) const = default;

    Pixels round() const { return Pixels(std::round(value)); }
    Pixels floor() const { return Pixels(std::floor(value)); }
    Pixels ceil() const { return Pixels(std::ceil(value)); }
    Pixels abs() const { return Pixels(std::fabs(value)); }
};

constexpr Pixels px(float value) {
    return Pixels(value);
}

template<typename T> struct Point {
    T x {};
    T y {};

    constexpr Point operator+(const Point& other) const { return { x + other.x, y + other.y }; }
    constexpr Point operator-(const Point& other) const { return { x - other.x, y - other.y }; }
    constexpr bool operator==(const Point&) const = default;
};

template<typename T> struct Size {
    T width {};
    T height {};

    constexpr bool operator==(const Size&) const = default;
};

template<typename T> struct Bounds {
    Point<T> origin {};
    Size<T> size {};

    static constexpr Bounds from_corners(Point<T> top_left, Point<T> bottom_right) {
        return { top_left, { bottom_right.x - top_left.x, bottom_right.y - top_left.y } };
    }

    constexpr T left() const { return origin.x; }
    constexpr T top() const { return origin.y; }
    constexpr T right() const { return origin.x + size.width; }
    constexpr T bottom() const { return origin.y + size.height; }
    constexpr Point<T> bottom_right() const { return { right(), bottom() }; }
    constexpr Point<T> center() const {
        return { origin.x + size.width / 2.0f, origin.y + size.height / 2.0f };
    }

    // Half-open on the far edges, so adjacent rectangles never both contain a point.
    constexpr bool contains(Point<T> point) const {
        return point.x >= left() && point.x < right() && point.y >= top() && point.y < bottom();
    }

    constexpr bool intersects(const Bounds& other) const {
        return left() < other.right() && other.left() < right() && top() < other.bottom() &&
               other.top() < bottom();
    }

    // The overlap of two rectangles; empty (zero size) when they don't meet.
    constexpr Bounds intersect(const Bounds& other) const {
        T l = std::max(left(), other.left());
        T t = std::max(top(), other.top());
        T r = std::max(l, std::min(right(), other.right()));
        T b = std::max(t, std::min(bottom(), other.bottom()));
        return from_corners({ l, t }, { r, b });
    }

    constexpr Bounds offset(Point<T> by) const { return { origin + by, size }; }
    constexpr bool is_empty() const { return !(size.width > T {}) || !(size.height > T {}); }
    constexpr bool operator==(const Bounds&) const = default;
};

template<typename T> struct Edges {
    T top {};
    T right {};
    T bottom {};
    T left {};

    static constexpr Edges all(T value) { return { value, value, value, value }; }
    constexpr bool operator==(const Edges&) const = default;
};

template<typename T> struct Corners {
    T top_left {};
    T top_right {};
    T bottom_right {};
    T bottom_left {};

    static constexpr Corners all(T value) { return { value, value, value, value }; }
    constexpr bool operator==(const Corners&) const = default;
};

} // namespace ui
