#pragma once

// Key-frame interpolation. Header code: every library that uses it compiles
// its own instances.

#include <tesk/core/Color.h>

#include <kitbase/Log.h>

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace tesk {

template <typename T>
struct KeyFrame
{
    T value;
    float time;
};

// How two values of a type blend linearly by a fraction f, and the value an
// empty interpolator yields. Specialise for a value type whose blend is not
// a + (b - a) * f.
template <typename T>
struct KeyFrameBlend
{
    static T Zero() { return T{}; }
    static T Linear(const T& a, const T& b, float f) { return a + (b - a) * f; }
};

// Shorter-arc spherical blend, not renormalised (glm's slerp).
template <>
struct KeyFrameBlend<glm::quat>
{
    static glm::quat Zero() { return glm::quat(1.0f, 0.0f, 0.0f, 0.0f); }
    static glm::quat Linear(const glm::quat& a, const glm::quat& b, float f) { return glm::slerp(a, b, f); }
};

// Colour arithmetic clamps; the blend must not, so it goes through Interpolate.
template <>
struct KeyFrameBlend<Color3f>
{
    static Color3f Zero() { return Color3f(); }
    static Color3f Linear(const Color3f& a, const Color3f& b, float f) { return Interpolate(a, b, f); }
};

// The index i of the key segment [time(i), time(i + 1)) holding t, found by
// bisection: -1 without keys or for a time before the first key (so that
// inserting after the index keeps the keys sorted), the last index at or
// after the last key, otherwise time(i) < t <= time(i + 1).
template <typename T>
int32_t FindKeyIndex(const std::vector<KeyFrame<T>>& keys, float time)
{
    const int32_t n = static_cast<int32_t>(keys.size());
    if (n == 0)
        return -1;
    if (time >= keys[n - 1].time)
        return n - 1;
    // A single key leaves no segment; NaN joins the "before" case here so the
    // bisection below always has two keys to work on.
    if (time < keys[0].time || n == 1)
        return -1;
    int32_t lo = 0;
    int32_t hi = n - 1;
    while (lo + 1 != hi)
    {
        const int32_t mid = (lo + hi) / 2;
        if (keys[mid].time < time)
            lo = mid;
        else
            hi = mid;
    }
    return lo;
}

inline int32_t FindVec3KeyIndex(const std::vector<KeyFrame<glm::vec3>>& keys, float time)
{
    return FindKeyIndex(keys, time);
}

inline int32_t FindQuatKeyIndex(const std::vector<KeyFrame<glm::quat>>& keys, float time)
{
    return FindKeyIndex(keys, time);
}

// Key frames {value, time} in ascending time order, evaluated by clamping to
// the first and last key and blending the two keys around the time. Reading
// is const and lock-free; building or inserting belongs to one thread.
//
// GetValueAtTimeCubic needs a cubic blend for T, found by argument-dependent
// lookup as InterpolateCubic(p0, p1, p2, p3, f) in T's namespace; it is only
// compiled for types that use it.
template <typename T>
class Interpolator
{
public:
    using Key = KeyFrame<T>;

    Interpolator() = default;

    // (time, value) pairs in any order.
    explicit Interpolator(const std::vector<std::pair<float, T>>& keys)
    {
        m_keys.reserve(keys.size());
        for (const auto& key : keys)
            m_keys.push_back(Key{key.second, key.first});
        Sort();
    }

    // n values evenly spaced over [0, 1]: key i at i * (1 / (n - 1)) in single
    // precision. A single value sits at time 0.
    explicit Interpolator(const std::vector<T>& values)
    {
        m_keys.reserve(values.size());
        const float step = values.size() > 1 ? 1.0f / static_cast<float>(values.size() - 1) : 0.0f;
        for (size_t i = 0; i < values.size(); ++i)
            m_keys.push_back(Key{values[i], static_cast<float>(i) * step});
        Sort();
    }

    T GetValueAtTime(float time) const
    {
        if (m_keys.empty())
        {
            ReportEmpty(time, "tesk::Interpolator::GetValueAtTime");
            return KeyFrameBlend<T>::Zero();
        }
        if (time <= m_keys.front().time)
            return m_keys.front().value;
        if (time >= m_keys.back().time)
            return m_keys.back().value;
        const int32_t found = FindKeyIndex(time);
        // Only a NaN time on a single key gets here without a segment.
        if (found < 0)
            return m_keys.front().value;
        const size_t i = static_cast<size_t>(found);
        return KeyFrameBlend<T>::Linear(m_keys[i].value, m_keys[i + 1].value, Fraction(i, time));
    }

    // Cubic blend of keys i - 1, i, i + 1, i + 2 (clamped to the ends).
    T GetValueAtTimeCubic(float time) const
    {
        if (m_keys.empty())
        {
            ReportEmpty(time, "tesk::Interpolator::GetValueAtTimeCubic");
            return T{};
        }
        if (time <= m_keys.front().time)
            return m_keys.front().value;
        if (time >= m_keys.back().time)
            return m_keys.back().value;
        const int32_t found = FindKeyIndex(time);
        if (found < 0)
            return m_keys.front().value;
        const size_t i = static_cast<size_t>(found);
        const size_t last = m_keys.size() - 1;
        const T& p0 = m_keys[i > 0 ? i - 1 : 0].value;
        const T& p1 = m_keys[i].value;
        const T& p2 = m_keys[i + 1].value;
        const T& p3 = m_keys[std::min(i + 2, last)].value;
        return InterpolateCubic(p0, p1, p2, p3, Fraction(i, time));
    }

    int32_t FindKeyIndex(float time) const { return tesk::FindKeyIndex(m_keys, time); }

    // Appends at or after the last key, puts a key before the first at the
    // front, and otherwise inserts after the segment holding the time, so
    // the keys stay sorted.
    void InsertKeyFrame(const T& value, float time)
    {
        const int32_t i = FindKeyIndex(time);
        m_keys.insert(m_keys.begin() + (i + 1), Key{value, time});
    }

    void RemoveLastKeyFrame()
    {
        if (!m_keys.empty())
            m_keys.pop_back();
    }

    void Clear() { m_keys.clear(); }

    const std::vector<Key>& GetKeyFrames() const { return m_keys; }

private:
    // The order of keys with equal times is not defined. NaN times go last:
    // a plain < is no strict weak order with NaN, and std::sort may then read
    // outside the range.
    void Sort()
    {
        std::sort(m_keys.begin(), m_keys.end(), [](const Key& a, const Key& b) {
            return !(a.time != a.time) && (b.time != b.time || a.time < b.time);
        });
    }

    // time(i) < time <= time(i + 1), so the times differ and f is in (0, 1].
    float Fraction(size_t i, float time) const
    {
        return (time - m_keys[i].time) / (m_keys[i + 1].time - m_keys[i].time);
    }

    static void ReportEmpty(float time, const char* source)
    {
        char buffer[64];
        std::snprintf(buffer, sizeof(buffer), "%f", static_cast<double>(time));
        ulog::Fail(std::string("Can not interpolate to time ") + buffer + " when no key frames available.", source);
    }

    std::vector<Key> m_keys;
};

} // namespace tesk
