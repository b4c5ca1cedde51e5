#pragma once

namespace orvo {

// How a flag condition reads its flag (TElement::SetConditionBool).
enum class BoolFunc : int
{
    WhenTrue = 0,  // holds while the flag is true
    WhenFalse = 1, // holds while the flag is false
};

} // namespace orvo
