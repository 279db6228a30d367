/*
 * Implements quaternion rotations and affine frames, taking and returning angles in degrees but
 * computing in radians. In a product the right-hand rotation acts first, which Euler and Rotate
 * rely on. Then extends a frame by a child's placement and ThenInverse extends the inverse frame,
 * so applying both at each step down the parents keeps the two maps inverse to each other while no
 * scale is 0.
 */
#include "engine/core/Math.h"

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
    // A zero axis has no direction: return the identity instead of dividing by 0.
    if (len == 0) return {};
    return {axis.x / len * s, axis.y / len * s, axis.z / len * s, std::cos(half)};
}

Quat Quat::Euler(float xDeg, float yDeg, float zDeg) {
    return AngleAxis(yDeg, {0, 1, 0}) * AngleAxis(xDeg, {1, 0, 0}) * AngleAxis(zDeg, {0, 0, 1});
}

Vec3 Quat::Rotate(Vec3 v) const {
    Quat p{v.x, v.y, v.z, 0};
    // Inverse only negates x, y and z, so this needs a unit quaternion; any other length would
    // scale the vector by its square.
    Quat r = (*this) * p * Inverse();
    return {r.x, r.y, r.z};
}

float Quat::ZAngle() const {
    // A 90 degree turn has z = w = 0.7071: atan2 gives 45 degrees, doubled to 90.
    return 2.0f * std::atan2(z, w) / kDegToRad;
}

Quat Slerp(Quat a, Quat b, float t) {
    float dot = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    // q and -q are the same rotation; flipping b picks the shorter arc.
    if (dot < 0) {
        b = {-b.x, -b.y, -b.z, -b.w};
        dot = -dot;
    }
    // Near dot = 1 the sine below approaches 0 and would be a divisor, so blend linearly and
    // restore unit length.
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
    // Rounding can push the dot just above 1, where acos gives NaN.
    if (dot > 1) dot = 1;
    return 2.0f * std::acos(dot) / kDegToRad;
}

namespace {
void RotationMatrix(Quat q, float r[3][3]) {
    float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    r[0][0] = 1 - 2 * (yy + zz);
    r[0][1] = 2 * (xy - wz);
    r[0][2] = 2 * (xz + wy);
    r[1][0] = 2 * (xy + wz);
    r[1][1] = 1 - 2 * (xx + zz);
    r[1][2] = 2 * (yz - wx);
    r[2][0] = 2 * (xz - wy);
    r[2][1] = 2 * (yz + wx);
    r[2][2] = 1 - 2 * (xx + yy);
}
} // namespace

Affine Affine::Then(Vec3 origin, Quat rotation, Vec3 scale) const {
    float r[3][3];
    RotationMatrix(rotation, r);
    float s[3] = {scale.x, scale.y, scale.z};
    Affine out;
    // Scale acts before rotation, so it multiplies columns: s[0] = 2 doubles column 0.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out.m[i][j] = (m[i][0] * r[0][j] + m[i][1] * r[1][j] + m[i][2] * r[2][j]) * s[j];
    out.t = Apply(origin);
    return out;
}

Affine Affine::ThenInverse(Vec3 origin, Quat rotation, Vec3 scale) const {
    // The child's inverse: p -> S^-1 R^T (p - origin), after this (world -> parent).
    float r[3][3];
    RotationMatrix(rotation, r);
    auto inv = [](float v) { return v == 0 ? 0.0f : 1.0f / v; };
    float s[3] = {inv(scale.x), inv(scale.y), inv(scale.z)};
    Affine local;
    // The inverse undoes rotation first, by the transpose, and scale last, so here the factors
    // multiply rows.
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            local.m[i][j] = s[i] * r[j][i];
    Affine out;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out.m[i][j] =
                local.m[i][0] * m[0][j] + local.m[i][1] * m[1][j] + local.m[i][2] * m[2][j];
    // This map ends in the parent's space, where origin is given, so origin comes off before
    // local.m is applied.
    Vec3 shifted = t - origin;
    out.t = {local.m[0][0] * shifted.x + local.m[0][1] * shifted.y + local.m[0][2] * shifted.z,
             local.m[1][0] * shifted.x + local.m[1][1] * shifted.y + local.m[1][2] * shifted.z,
             local.m[2][0] * shifted.x + local.m[2][1] * shifted.y + local.m[2][2] * shifted.z};
    return out;
}

} // namespace td
