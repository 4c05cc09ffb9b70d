/*
 * Small inline helpers on Vector3 that return new values and keep no state, so the trajectory
 * formulas can be written much as in algebra.
 */
#pragma once

#include "sky/sphere.h"

#include <cmath>

// Arithmetic of three-vectors (positions in km, directions), for the geometry of trajectories.
namespace vector_math {

inline Vector3 operator+(const Vector3 &a, const Vector3 &b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vector3 operator-(const Vector3 &a, const Vector3 &b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vector3 operator*(double k, const Vector3 &a) { return {k * a.x, k * a.y, k * a.z}; }
inline double dot(const Vector3 &a, const Vector3 &b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vector3 cross(const Vector3 &a, const Vector3 &b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline double norm(const Vector3 &a) { return std::sqrt(dot(a, a)); }
// The argument must not be the zero vector, which would give NaN in each component; SolvePlanes
// tests the length of its plane normals before calling this.
inline Vector3 unit(const Vector3 &a) { return (1.0 / norm(a)) * a; }

} // namespace vector_math
