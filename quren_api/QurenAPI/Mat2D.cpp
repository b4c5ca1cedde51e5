/*
 * Defines the name string of each of the ten scalar element types that MatType is specialised for.
 * The names run from "int8" to "float64", and each gives the type's signedness and bit width.
 */
#include <quren_api/QurenAPI/Mat2D.h>

namespace tav::api {

template <>
const std::string MatType<signed char>::TypeName = "int8";
template <>
const std::string MatType<unsigned char>::TypeName = "uint8";
template <>
const std::string MatType<short>::TypeName = "int16";
template <>
const std::string MatType<unsigned short>::TypeName = "uint16";
template <>
const std::string MatType<int>::TypeName = "int32";
template <>
const std::string MatType<unsigned int>::TypeName = "uint32";
template <>
const std::string MatType<long long>::TypeName = "int64";
template <>
const std::string MatType<unsigned long long>::TypeName = "uint64";
template <>
const std::string MatType<float>::TypeName = "float32";
template <>
const std::string MatType<double>::TypeName = "float64";

} // namespace tav::api
