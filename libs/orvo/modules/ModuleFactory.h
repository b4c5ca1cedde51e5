#pragma once

#include <orvo/core/Orvo.h>
#include <orvo/core/Resource.h>
#include <orvo/orvo_export.h>

#include <memory>
#include <utility>

namespace orvo {

namespace detail {

// Throws the std::logic_error every framework call throws before
// orvo::Initialize has succeeded (and after orvo::Terminate).
ORVO_EXPORT void RequireInitialized();

} // namespace detail

namespace modules {

// The one way a module factory hands data to the framework. The framework is
// tested before anything is made: a resource builds its renderers' GPU
// buffers in its constructor, which needs the framework's GL context. Then the
// resource is made from the arguments, registered (an equal id replaces the
// registered one) and returned. Before orvo::Initialize: the framework's
// std::logic_error, nothing constructed, nothing registered. Engine thread only.
template <typename R, typename... Args>
std::shared_ptr<R> MakeResource(Args&&... args)
{
    detail::RequireInitialized();
    std::shared_ptr<R> resource = std::make_shared<R>(std::forward<Args>(args)...);
    AddResource(resource);
    return resource;
}

} // namespace modules

} // namespace orvo
