#pragma once

// KxIsNil(x): whether a value stands for "no object": an empty pointer, a nil
// platform::Value, an empty std::optional, a null QString. Other types are never nil.

#include "platform/Value.h"

#include <QString>

#include <memory>
#include <optional>

template <typename T>
inline bool KxIsNil(T *p)
{
    return p == nullptr;
}
template <typename T>
inline bool KxIsNil(const std::shared_ptr<T> &p)
{
    return p == nullptr;
}
template <typename T>
inline bool KxIsNil(const std::optional<T> &o)
{
    return !o.has_value();
}
inline bool KxIsNil(const platform::Value &v)
{
    return v.isNil();
}
inline bool KxIsNil(const QString &s)
{
    return s.isNull();
}
template <typename T>
inline bool KxIsNil(const T &)
{
    return false;
}
