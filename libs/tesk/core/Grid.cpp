#include <tesk/core/Grid.h>

namespace tesk {

template class Grid<std::string>;

} // namespace tesk
