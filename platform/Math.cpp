/*
 * Builds, combines, applies and compares rotations as quaternions, taking and returning angles in
 * degrees. The formulas rely on unit length, which AngleAxis produces.
 */
#include "platform/Math.h"

namespace td {

namespace {
constexpr float kDegToRad = 3.14159265358979323846f / 180.0f;
}

Quat operator*(Quat a, Quat b) {
    return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y,
            a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
            a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
            a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

Quat Quat::AngleAxis(float deg, Vec3 axis) {
    float half = deg * kDegToRad * 0.5f;
    float s = std::sin(half);
    float len = std::sqrt(axis.x * axis.x + axis.y * axis.y + axis.z * axis.z);
    // A zero axis has no direction, so the result is the identity instead of a division by zero.
    if (len == 0) return {};
    return {axis.x / len * s, axis.y / len * s, axis.z / len * s, std::cos(half)};
}

Quat Quat::Euler(float xDeg, float yDeg, float zDeg) {
    // The rightmost factor acts first, because Rotate puts the vector to the right of the product.
    return AngleAxis(yDeg, {0, 1, 0}) * AngleAxis(xDeg, {1, 0, 0}) * AngleAxis(zDeg, {0, 0, 1});
}

Vec3 Quat::Rotate(Vec3 v) const {
    Quat p{v.x, v.y, v.z, 0};
    Quat r = (*this) * p * Inverse();
    return {r.x, r.y, r.z};
}

float Quat::ZAngle() const {
    // A quarter turn has z = w = 0.7071, so atan2 gives 45 degrees, doubled to 90.
    return 2.0f * std::atan2(z, w) / kDegToRad;
}

Quat Slerp(Quat a, Quat b, float t) {
    float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    if (dot < 0) {
        // q and -q are the same rotation; flipping one takes the shorter arc.
        b = {-b.x, -b.y, -b.z, -b.w};
        dot = -dot;
    }
    // Near-equal inputs bring sin(theta) close to zero, and rounding can push dot past 1, where
    // acos gives NaN; a normalised straight blend avoids both.
    if (dot > 0.9995f) {
        Quat r{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
               a.w + (b.w - a.w) * t};
        float len = std::sqrt(r.x * r.x + r.y * r.y + r.z * r.z + r.w * r.w);
        return {r.x / len, r.y / len, r.z / len, r.w / len};
    }
    float theta = std::acos(dot);
    float s = std::sin(theta);
    float wa = std::sin((1 - t) * theta) / s;
    float wb = std::sin(t * theta) / s;
    return {a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb};
}

float Angle(Quat a, Quat b) {
    float dot = std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w);
    if (dot > 1) dot = 1;
    return 2.0f * std::acos(dot) / kDegToRad;
}

} // namespace td
