/*
 * Defines the int Area with a widened product and instantiates both exported size types.
 */
#include <quren_api/QurenAPI/QurenGeometry.h>

namespace tav::api {

template <>
int QurenSize_<int>::Area() const
{
    return static_cast<int>(static_cast<long long>(Width) * Height);
}

template class QurenSize_<int>;
template class QurenSize_<double>;

} // namespace tav::api
