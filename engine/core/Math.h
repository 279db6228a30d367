#pragma once
// Small value types shared by the engine layer and the game: vectors, rotations, colours.

#include <cmath>
#include <cstdint>

namespace td {

struct Vec2 {
    float x = 0, y = 0;
    friend constexpr Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
    friend constexpr Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
    friend constexpr Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
    friend constexpr bool operator==(Vec2 a, Vec2 b) = default;
};

struct Vec3 {
    float x = 0, y = 0, z = 0;
    friend constexpr Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
    friend constexpr Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
    friend constexpr Vec3 operator*(Vec3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
    friend constexpr bool operator==(Vec3 a, Vec3 b) = default;
    friend constexpr Vec3 Scale(Vec3 a, Vec3 b) { return {a.x * b.x, a.y * b.y, a.z * b.z}; }
};

/// Unit quaternion; identity by default.
struct Quat {
    float x = 0, y = 0, z = 0, w = 1;

    /// Rotation by Euler angles in degrees, applied Z first, then X, then Y (the usual game
    /// engine order).
    static Quat Euler(float xDeg, float yDeg, float zDeg);
    static Quat AngleAxis(float deg, Vec3 axis);
    Quat Inverse() const { return {-x, -y, -z, w}; }
    Vec3 Rotate(Vec3 v) const;
    /// Angle about Z in degrees, for rotations that are pure Z turns.
    float ZAngle() const;
    friend Quat operator*(Quat a, Quat b);
    friend constexpr bool operator==(Quat a, Quat b) = default;
};

/// Spherical interpolation the shortest way round; t is not clamped.
Quat Slerp(Quat a, Quat b, float t);
float Angle(Quat a, Quat b);

/// Float colour as the UI uses it.
struct Color {
    float r = 1, g = 1, b = 1, a = 1;
    friend constexpr bool operator==(Color a, Color b) = default;
};

/// 8-bit colour as designer data stores it.
struct Color32 {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
    friend constexpr bool operator==(Color32 a, Color32 b) = default;
    /// Each channel divided by 255.
    constexpr Color ToColor() const { return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f}; }
};

/// An affine map of 3-D points: p -> m p + t. An object's frame in world (or canvas)
/// coordinates, and its inverse, are built from these one parent at a time.
struct Affine {
    float m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    Vec3 t{};

    Vec3 Apply(Vec3 p) const {
        return {m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + t.x,
                m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + t.y,
                m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + t.z};
    }
    /// This frame followed by a child's local placement: origin + rotation (scale (p)).
    Affine Then(Vec3 origin, Quat rotation, Vec3 scale) const;
    /// For this inverse of a parent's frame, the inverse of the child's frame; a scale of 0
    /// maps to 0 on its axis.
    Affine ThenInverse(Vec3 origin, Quat rotation, Vec3 scale) const;
};

inline float Clamp01(float v) {
    return v < 0 ? 0 : (v > 1 ? 1 : v);
}
inline float Lerp(float a, float b, float t) {
    return a + (b - a) * t;
}

} // namespace td
